// The rules a level must keep: the order of walls and lines (errors) and the layout rules of a
// lane (warnings). docs/levels.md explains each rule to level designers.
//
// Contents
//   1. Order checks (errors)
//   2. Layout rules (warnings)
#include "content/level/level_rules.h"

#include "content/race_templates.h"
#include "game/race/race_rules.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace rr {

namespace level_detail {

// ---- 1. Order checks (errors) ---------------------------------------------------------------------------

// Walls, stop lines and the finish line must come in order along the lane, each volume clear of
// the one before, all ahead of the runner's start.
void CheckOrder(Reader& r, const char* key, const LaneSpec& lane, bool required) {
    const std::string base = key;
    constexpr float   wd   = RaceGeometry::wallDepth;
    constexpr float   ld   = RaceGeometry::lineDepth;
    constexpr float   rr   = RaceGeometry::runnerReach;
    // A position is the runner's z, not its front, so tests against the start must add the reach.
    // With made-up numbers, a spawn of 0 and a reach of 1 put the front at z 1.
    const float       body = lane.spawn + rr; // the runner's body reaches this far at its start
    // An empty lane is an error only where the caller requires walls. The later checks must
    // therefore cope with no walls, which is why the finish line test asks for a last wall first.
    if (required && lane.walls.empty())
        r.Error(base + ".walls", "a level needs at least one wall in the player's lane");
    // Each wall is compared with its direct neighbour alone. That is enough to order the whole
    // lane: if the first wall clears the start and each later one clears the wall before it, all
    // of them clear the start.
    for (size_t i = 0; i < lane.walls.size(); ++i) {
        const std::string f = base + ".walls[" + std::to_string(i) + "].z";
        const float       z = lane.walls[i].z;
        if (i == 0) {
            // Equality counts as an error, since a wall whose near face is level with the runner's
            // front already touches it at the start. No tolerance applies here.
            if (z <= body)
                r.Error(f, "z " + Fmt(z) + " is not ahead of the runner: it starts at z " + Fmt(lane.spawn) +
                               " and its body reaches " + Fmt(rr) + " ahead (to z " + Fmt(body) + ")");
            continue;
        }
        const float prev = lane.walls[i - 1].z;
        // Two messages for one broken rule. Suppose a wall is 2 deep and the one before is at z
        // 20: a wall at 18 is listed in the wrong order, while one at 21 is in order but sits
        // inside its neighbour. At 22 the faces touch, which is allowed, and the tolerance absorbs
        // float rounding around that value.
        if (z < prev - kSpacingTolerance)
            r.Error(f, "walls out of order: z " + Fmt(z) + " comes before walls[" + std::to_string(i - 1) + "] at z " +
                           Fmt(prev) + " (list the walls from the start toward the finish)");
        else if (z < prev + wd - kSpacingTolerance)
            r.Error(f, "walls out of order: z " + Fmt(z) + " is inside walls[" + std::to_string(i - 1) + "] (z " +
                           Fmt(prev) + " to " + Fmt(prev + wd) + "; a wall is " + Fmt(wd) + " deep)");
    }
    // Unlike the walls, every stop line is tested against the start as well as against its
    // neighbour, so a misplaced line can report both errors.
    for (size_t i = 0; i < lane.stopLines.size(); ++i) {
        const std::string f = base + ".stopLines[" + std::to_string(i) + "]";
        const float       z = lane.stopLines[i];
        if (z <= body)
            r.Error(f, "z " + Fmt(z) + " is not ahead of the runner's start (z " + Fmt(lane.spawn) +
                           ", its body reaching to z " + Fmt(body) + ")");
        if (i > 0 && z < lane.stopLines[i - 1] + ld - kSpacingTolerance)
            r.Error(f, "stop lines out of order: z " + Fmt(z) + " is not past stopLines[" + std::to_string(i - 1) +
                           "] (z " + Fmt(lane.stopLines[i - 1]) + ", " + Fmt(ld) + " deep)");
    }
    // The finish line is measured against the last wall and the last stop line in list order, not
    // the farthest ones. A lane listed out of order gets its own errors above.
    const std::string f = base + ".finishLine";
    if (!lane.walls.empty() && lane.finishLine < lane.walls.back().z + wd - kSpacingTolerance)
        r.Error(f, "z " + Fmt(lane.finishLine) + " is not past the last wall, walls[" +
                       std::to_string(lane.walls.size() - 1) + "] (z " + Fmt(lane.walls.back().z) + ", far face at z " +
                       Fmt(lane.walls.back().z + wd) + ")");
    if (!lane.stopLines.empty() && lane.finishLine < lane.stopLines.back() + ld - kSpacingTolerance)
        r.Error(f, "z " + Fmt(lane.finishLine) + " is not past the last stop line, stopLines[" +
                       std::to_string(lane.stopLines.size() - 1) + "] at z " + Fmt(lane.stopLines.back()));
    // This test stands apart from the two above because a lane with no walls and no stop lines
    // would otherwise have nothing to hold its finish line ahead of the start.
    if (lane.finishLine <= body)
        r.Error(f, "z " + Fmt(lane.finishLine) + " is not ahead of the runner's start (z " + Fmt(lane.spawn) + ")");
}

} // namespace level_detail

using namespace level_detail;

// ---- 2. Layout rules (warnings) ----------------------------------------------------------------------------
float LayoutRules::EnemyStopLimit() { return race::kEnemyReach - std::sqrt(race::EnemyLongestDraw()); }

// Gives how far back a runner must go to reach a percentage of its full charge. Charge grows with
// the square of the distance, so maxDistance is in squared units: with maxDistance 100, 25 percent
// needs sqrt(0.25 * 100) = 5 units and 100 percent needs 10. Dividing by 100.0f keeps the
// percentage from being cut to zero as an integer.
float LayoutRules::ChargeBack(float maxDistance, int percent) {
    return std::sqrt(static_cast<float>(percent) / 100.0f * maxDistance);
}

// From the first percentage of the material's damage step to the first of the next step (the
// charge cap past Rock).
float LayoutRules::MatchLow(WallType type, float maxDistance) {
    // The material's enum value is used directly as the index, so the order of WallType must match
    // the order of the damage steps.
    return ChargeBack(maxDistance, race::kPlayerDamageFrom[static_cast<int>(type)]);
}
float LayoutRules::MatchHigh(WallType type, float maxDistance) {
    // The last material has no next step. The bound check keeps the index inside the table and
    // lets the charge cap end the range instead.
    const int next = static_cast<int>(type) + 1;
    return ChargeBack(maxDistance, next < kMaterialCount ? race::kPlayerDamageFrom[next] : race::kChargeCap);
}

namespace {

// A run of neighbouring walls that act together, as indexes into the lane's walls. Both ends are
// included, so a single wall has first equal to last.
struct Group {
    size_t first = 0, last = 0;
};

std::string WallName(const char* lane, size_t i) { return std::string(lane) + ".walls[" + std::to_string(i) + "]"; }
std::string LineName(const char* lane, size_t i) { return std::string(lane) + ".stopLines[" + std::to_string(i) + "]"; }
// For use inside a message, where the issue's own field already names the lane.
std::string Short(size_t i) { return "walls[" + std::to_string(i) + "]"; }

// Checks one lane. `enemy`: the opponent's rules (its shorter look-ahead, its drawn stop distances,
// no stop line after its last wall).
void CheckLane(Reader& r, const char* key, const LaneSpec& lane, bool enemy) {
    constexpr float rr    = RaceGeometry::runnerReach;
    constexpr float wd    = RaceGeometry::wallDepth;
    constexpr float ld    = RaceGeometry::lineDepth;
    // The look-ahead decides which walls a runner faces together, so the same spacing can group
    // walls for one runner and not for the other.
    const float     reach = enemy ? race::kEnemyReach : race::kPlayerReach;
    const auto&     walls = lane.walls;
    const char*     who   = enemy ? "the opponent" : "the runner";

    // Returning here is required, since the code below reads walls[0] and the last group. The
    // player's lane stays silent because a missing wall there is a matter for CheckOrder.
    if (walls.empty()) {
        if (enemy)
            r.Warn(std::string(key) + ".walls",
                   "no walls: the opponent never moves (it charges and runs only while a wall "
                   "is in sight) and never reaches its finish line");
        return;
    }

    // Groups, as the level marks them, and whether the marks agree with the look-ahead.
    std::vector<Group> groups;
    // Each wall either extends the last group or opens a new one, so the groups cover all walls in
    // order, without gaps.
    for (size_t i = 0; i < walls.size(); ++i) {
        const WallSpec& w = walls[i];
        if (i == 0) {
            if (w.group) r.Warn(WallName(key, i), "marked \"group\", but there is no wall before it to group with");
            groups.push_back({0, 0});
            continue;
        }
        // Both values are the runner's z when its front touches a wall. With a made-up reach of 1,
        // a wall at z 20 is met at z 19, and a wall at 28 is then 9 units ahead, in sight for a
        // look-ahead of 10.
        const float meetPrev  = walls[i - 1].z - rr;               // where the runner meets the wall before
        const float meetFirst = walls[groups.back().first].z - rr; // where the group is decided
        // A marked wall is measured from the first wall of its group, not from its neighbour. With
        // the same numbers and marked walls at 20, 27 and 34, the third is 8 past the second's
        // meeting point but 15 past the first's, so it drops out and opens its own group.
        if (w.group && w.z - meetFirst > reach) {
            // The mark does nothing: the wall is faced on its own, like any other.
            r.Warn(WallName(key, i), "marked \"group\", but out of reach: its near face is " + Fmt(w.z - meetFirst) +
                                         " units past where " + who + " meets " + Short(groups.back().first) +
                                         " (look-ahead " + Fmt(reach) + "), so the walls do not act together");
            groups.push_back({i, i});
        } else if (w.group) {
            groups.back().last = i;
        } else {
            // After the warning the wall still opens its own group: the level's mark, not the
            // distance, decides the grouping that the checks below use.
            if (w.z - meetPrev <= reach)
                r.Warn(WallName(key, i), "grouped by accident: its near face is " + Fmt(w.z - meetPrev) +
                                             " units past where " + who + " meets " + Short(i - 1) + " (look-ahead " +
                                             Fmt(reach) +
                                             "), so both are rated and both take every hit; mark it \"group\": true if "
                                             "that is meant, or move it past z " +
                                             Fmt(meetPrev + reach));
            groups.push_back({i, i});
        }
    }

    // Stop lines: one in each gap between groups, none before the first wall or inside a group.
    // gapLine[g]: the stop line the runner stands at before group g (none for g = 0: the start).
    std::vector<int> gapLine(groups.size(), -1);
    // Finds the place of each line among the groups. Both the search and the choice of line per
    // gap rely on walls and stop lines being listed in ascending z.
    for (size_t s = 0; s < lane.stopLines.size(); ++s) {
        const float z = lane.stopLines[s];
        // Such a line is not recorded, so the first group is still judged from the spawn point.
        if (z < walls[0].z) {
            r.Warn(LineName(key, s), "lies before the first wall (z " + Fmt(walls[0].z) + "): the first run of " + who +
                                         " stops there, short of the wall");
            continue;
        }
        bool placed = false;
        for (size_t g = 0; g < groups.size() && !placed; ++g) {
            const float groupStart = walls[groups[g].first].z;
            const float groupFar   = walls[groups[g].last].z + wd;
            // The span includes its near face but not its far face. A line exactly at the far face
            // belongs to the gap behind the group.
            if (z >= groupStart && z < groupFar) {
                // Inside the span of a group: on a wall's volume or between walls that act together.
                size_t on = groups[g].first;
                // Leaves in `on` the last wall of the group whose near face is at or before the
                // line.
                for (size_t i = groups[g].first; i <= groups[g].last; ++i)
                    if (z >= walls[i].z) on = i;
                // If `on` is the group's last wall, the line is inside it, because z is below
                // groupFar. The other branch is thus reached only when a further wall exists in
                // the group, and on + 1 is a valid index.
                if (z < walls[on].z + wd)
                    r.Warn(LineName(key, s), "overlaps " + Short(on) + " (z " + Fmt(walls[on].z) + " to " +
                                                 Fmt(walls[on].z + wd) + "): " + who +
                                                 " meets the wall and the line at once");
                else
                    r.Warn(LineName(key, s), "lies between " + Short(on) + " and " + Short(on + 1) +
                                                 ", which act together: " + who + " stops between them");
                placed = true;
            } else if (z >= groupFar && (g + 1 == groups.size() || z < walls[groups[g + 1].first].z)) {
                // The line lies in the gap after group g, or past the last group, where there is
                // no next wall to compare with.
                placed = true;
                if (g + 1 == groups.size()) {
                    if (enemy)
                        r.Warn(LineName(key, s), "lies after the opponent's last wall: it stops there and never starts "
                                                 "again (it moves only while a wall is in sight), so it never reaches "
                                                 "its finish line");
                    // Leaves the search before groups[g + 1] is read, which does not exist here. A
                    // player's line past the last wall gets no warning.
                    break;
                }
                const size_t next = groups[g + 1].first;
                if (z + ld > walls[next].z)
                    r.Warn(LineName(key, s), "overlaps " + Short(next) + " (z " + Fmt(walls[next].z) +
                                                 "): the line is " + Fmt(ld) + " deep and must end before the wall");
                if (gapLine[g + 1] >= 0) {
                    r.Warn(LineName(key, s), "a second stop line before " + Short(next) + ": " + who +
                                                 " stops at stopLines[" + std::to_string(gapLine[g + 1]) +
                                                 "] and, after its next charge, again here, "
                                                 "short of the wall");
                }
                // The later line replaces the earlier one, because it is the last place the runner
                // stops before the group and so the point from which its distances count.
                gapLine[g + 1] = static_cast<int>(s);
            }
        }
    }

    // Judges each group from the point where the runner charges for it.
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& grp = groups[g];
        // Without a line there is no stop point to measure from, so the distance checks are
        // skipped. This also keeps the -1 marker from being used as an index below.
        if (g > 0 && gapLine[g] < 0) {
            r.Warn(WallName(key, grp.first), "no stop line before it (after " + Short(groups[g - 1].last) +
                                                 "): " + who + " runs on into it with the charge of the wall before");
            continue;
        }
        // Where the runner stands to face this group.
        const float       stopPoint = g == 0 ? lane.spawn : lane.stopLines[static_cast<size_t>(gapLine[g])] - rr;
        // Measured from the runner's z, not its front. The distance it backs up is simply added to
        // this value.
        const float       dist      = walls[grp.first].z - stopPoint;
        const std::string from      = g == 0 ? "its start" : "stopLines[" + std::to_string(gapLine[g]) + "]";
        // Walls of a group take the same hit, so the charge has to suit the one with the most hit
        // points. Between equals the earlier wall stays.
        WallType          strongest = walls[grp.first].wallType;
        for (size_t i = grp.first; i <= grp.last; ++i)
            if (HitPointsOf(walls[i].wallType) > HitPointsOf(strongest)) strongest = walls[i].wallType;
        const std::string material = MaterialName(strongest);
        // Nothing stands behind the first group, so its value is a z far behind the lane. The
        // tests that use it also require g > 0.
        const float       prevFar  = g > 0 ? walls[groups[g - 1].last].z + wd : -1e9f;

        if (!enemy) {
            const float       maxD = lane.runner.maxDistance;
            const float       low  = LayoutRules::MatchLow(strongest, maxD);
            const float       high = LayoutRules::MatchHigh(strongest, maxD);
            const std::string match =
                "a charge that matches " + material + " (" + Fmt(low) + " to " + Fmt(high) + " units back)";
            // The smallest matching charge is the worst case here, as it leaves the runner closest
            // to the wall. Standing 3 units away with a low of 2, it releases from 5 units, which
            // must be more than the margin.
            if (dist + low <= race::kReleaseMargin)
                r.Warn(WallName(key, grp.first), "stop point too close: the runner stands " + Fmt(dist) +
                                                     " units before it (at " + from + "), so " + match +
                                                     " can end within " + Fmt(race::kReleaseMargin) +
                                                     " units of the wall, where a release starts no run");
            // Sight is measured to the last wall of the group, since the whole group must stay in
            // view to be rated. The longest matching charge is now the worst case: 8 units plus a
            // high of 4 is 12, out of sight for a look-ahead of 10.
            const float farDist = walls[grp.last].z - stopPoint;
            if (farDist + high > reach)
                r.Warn(WallName(key, grp.last), "stop point too far: the runner stands " + Fmt(farDist) +
                                                    " units before it (at " + from + "), so " + match +
                                                    " loses sight of it (look-ahead " + Fmt(reach) +
                                                    ") and the run is rated against a weaker wall");
            // The body is taken to reach as far behind the runner as ahead. From a stop point at z
            // 30, a charge of 5 and a reach of 1 put its back at z 24, which touches a wall whose
            // far face is at z 25.
            if (g > 0 && stopPoint - high - rr < prevFar)
                r.Warn(LineName(key, static_cast<size_t>(gapLine[g])),
                       "too close to " + Short(groups[g - 1].last) + ": " + match +
                           " from here backs the runner into it (far face at z " + Fmt(prevFar) +
                           "), and touching a wall deals the charge to the walls ahead");
        } else {
            // One limit serves all materials: the look-ahead less the longest charge. Draws are
            // squared distances, so with a made-up look-ahead of 20 and a longest draw of 36 the
            // limit is 20 - 6 = 14 units. It is held against the nearest wall of the group,
            // because the opponent keeps going while it sees one.
            const float limit = LayoutRules::EnemyStopLimit();
            if (dist > limit)
                r.Warn(WallName(key, grp.first), "stop point too far for the opponent: it stands " + Fmt(dist) +
                                                     " units before it (at " + from + "), more than " + Fmt(limit) +
                                                     "; its longest charge (" +
                                                     Fmt(std::sqrt(race::EnemyLongestDraw())) +
                                                     " units back) loses sight of the wall (look-ahead " + Fmt(reach) +
                                                     ") and it stands there charging for good");
            // Takes the longest draw over all walls of the group, so nothing depends on stronger
            // materials having longer draws.
            float longest = 0.0f;
            for (size_t i = grp.first; i <= grp.last; ++i)
                longest = std::max(longest, race::StopDrawFor(walls[i].wallType).longest());
            // The draw is a squared distance, and the root turns it into units back.
            const float back = std::sqrt(longest);
            if (g > 0 && stopPoint - back - rr < prevFar)
                r.Warn(LineName(key, static_cast<size_t>(gapLine[g])),
                       "too close to " + Short(groups[g - 1].last) + ": the opponent's longest charge for " + material +
                           " (" + Fmt(back) + " units back) backs it into that wall (far face at z " + Fmt(prevFar) +
                           "), and touching a wall deals the charge to the walls ahead");
        }
    }
}

} // namespace

// Runs the layout rules on each lane in use, then the two rules that compare values across the
// level. All of them add warnings to `issues` and leave the level unchanged.
void CheckLayout(const LevelSpec& level, LevelIssues& issues) {
    Reader r(level.file, issues);
    CheckLane(r, "player", level.player, false);
    if (level.isWithEnemy) {
        CheckLane(r, "enemy", level.enemy, true);
        // The distance counts on either side of the player. Lanes exactly one lane width apart
        // touch without overlapping and pass.
        if (std::fabs(level.player.x - level.enemy.x) < RaceGeometry::laneWidth)
            r.Warn("enemy.x", "the lanes overlap: x " + Fmt(level.enemy.x) + " is less than " +
                                  Fmt(RaceGeometry::laneWidth) + " (the lane width) from the player's x " +
                                  Fmt(level.player.x) + ", so each runner sees the other's walls");
    }
    // A finish stage exactly at the player's finish line is accepted. The opponent's finish line
    // plays no part in this rule.
    if (level.pointForFinisher < level.player.finishLine)
        r.Warn("track.pointForFinisher", "z " + Fmt(level.pointForFinisher) +
                                             " is before the player's finish line (z " + Fmt(level.player.finishLine) +
                                             "): the finish stage stands on the track");
}

} // namespace rr
