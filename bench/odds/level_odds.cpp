// ramrun-level-odds: each level's chance of beating the opponent for a player who misjudges the
// charge. The level bot (tests/support/level_bot.h) plays every level of the build many times with
// a person's error in judging each charge (a release at the matching charge times 1 + e, e normal
// with a spread of 15 % by default), each run seeded by its level and its number, so the table
// comes out the same on every run of the program and for any number of workers. A run is won when
// the player's runner reaches its finish line before the opponent crosses its own (the finish
// stage after it always ends the level as won).
//
//   ramrun-level-odds [--runs N] [--spread S] [--uniform] [--jobs J] [--level K] [--markdown]
//
// `make level-odds` runs it on the shipped build; docs/levels.md holds its table.
#include "bench/race_bot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace rr {
namespace {

struct Options {
    int    runs     = 400;
    double spread   = 0.15;
    bool   uniform  = false; // e even within +-spread instead of normal
    int    jobs     = 0;     // 0: the machine's cores, at most 16
    bool   markdown = false;
    int    only     = 0; // a level number; 0: every level
};

// One run: true when the player reached the finish stage first.
bool PlayOnce(int level, int run, double spread, bool uniform) {
    const uint64_t               seed = 1000003ull * static_cast<uint64_t>(level + 1) + static_cast<uint64_t>(run);
    bench::LevelSession::Options options;
    options.seed          = seed;
    options.hand          = {spread, uniform, seed * 0x9e3779b97f4a7c15ull + 7};
    options.openingFlight = false; // a level played on from the one before: no flight to wait through
    bench::LevelSession session(level, bench::BuildLevels(), options);
    (void)session.PlayToFinish(400.0);
    return session.finishedRace();
}

// The runs of every level split over `jobs` worker processes (the engine is single-threaded and its
// state process-wide): worker w plays every run whose number modulo jobs is w and writes one byte
// per run into its pipe. Returns wins per level (only `o.only`'s when it is set).
std::vector<int> PlayAll(int levels, const Options& o) {
    const int        first = o.only > 0 ? o.only - 1 : 0;
    const int        total = (o.only > 0 ? 1 : levels) * o.runs;
    std::vector<int> wins(static_cast<size_t>(levels), 0);
    struct Worker {
        pid_t pid;
        int   fd;
        int   index;
    };
    std::vector<Worker> workers;
    for (int w = 0; w < o.jobs; ++w) {
        int fds[2];
        if (::pipe(fds) != 0) {
            std::perror("level-odds: pipe");
            std::exit(1);
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("level-odds: fork");
            std::exit(1);
        }
        if (pid == 0) {
            ::close(fds[0]);
            for (int k = w; k < total; k += o.jobs) {
                const char won = PlayOnce(first + k / o.runs, k % o.runs, o.spread, o.uniform) ? 1 : 0;
                if (::write(fds[1], &won, 1) != 1) ::_exit(1);
            }
            ::close(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        workers.push_back({pid, fds[0], w});
    }
    bool failed = false;
    for (const Worker& w : workers) {
        int  k = w.index;
        char won;
        while (::read(w.fd, &won, 1) == 1) {
            wins[static_cast<size_t>(first + k / o.runs)] += won;
            k += o.jobs;
        }
        ::close(w.fd);
        int status = 0;
        ::waitpid(w.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || k < total) failed = true;
    }
    if (failed) {
        std::fprintf(stderr, "level-odds: a worker did not finish its runs\n");
        std::exit(1);
    }
    return wins;
}

std::string Materials(const LevelSpec& lv) {
    std::string out;
    for (const WallSpec& w : lv.player.walls) {
        if (!out.empty()) out += w.group ? "+" : " ";
        out += MaterialName(w.wallType);
    }
    return out;
}

const char* Finish(const LevelSpec& lv) {
    if (!lv.playerType) return "runner's"; // the finish of the skin worn (a new game's is the fire hose)
    return *lv.playerType == PlayerType::Policeman ? "shooting" : "fire hose";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ramrun-level-odds [--runs N] [--spread S] [--uniform] [--jobs J] [--level K] [--markdown]\n"
                 "  --runs N     runs per level (400)\n"
                 "  --spread S   standard deviation of the error in judging a charge (0.15)\n"
                 "  --uniform    the error even within +-S instead of normal\n"
                 "  --jobs J     worker processes (the machine's cores, at most 16)\n"
                 "  --level K    level K of the build alone (from 1)\n"
                 "  --markdown   the table as markdown (for docs/levels.md)\n");
    return 2;
}

} // namespace
} // namespace rr

int main(int argc, char** argv) {
    using namespace rr;
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a    = argv[i];
        const bool        more = i + 1 < argc;
        if (a == "--runs" && more) o.runs = std::atoi(argv[++i]);
        else if (a == "--spread" && more) o.spread = std::atof(argv[++i]);
        else if (a == "--uniform") o.uniform = true;
        else if (a == "--jobs" && more) o.jobs = std::atoi(argv[++i]);
        else if (a == "--markdown") o.markdown = true;
        else if (a == "--level" && more) o.only = std::atoi(argv[++i]);
        else return Usage();
    }
    if (o.runs < 1 || o.spread < 0.0 || o.spread > 1.0 || o.jobs < 0 || o.only < 0) return Usage();
    if (o.jobs == 0) o.jobs = static_cast<int>(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));

    bench::SilenceLog();
    const std::vector<LevelSpec>& levels = bench::BuildLevels();
    const int                     count  = static_cast<int>(levels.size());
    if (o.only > count) {
        std::fprintf(stderr, "level-odds: the build has %d levels\n", count);
        return 2;
    }
    const std::vector<int> wins = PlayAll(count, o);
    // The same levels played exactly (every charge at the middle of its match): only the opponent's
    // draws differ from run to run, so this is how often a perfect player wins.
    Options exact                    = o;
    exact.spread                     = 0.0;
    exact.runs                       = std::min(o.runs, 100);
    const std::vector<int> exactWins = PlayAll(count, exact);

    if (o.markdown) {
        std::printf("| level | name | walls (+: a group) | finish | rival | chance of winning | exact play |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
    } else {
        std::printf("%d runs a level, error in judging a charge: %s %.0f %%; chance +- 95 %% interval\n", o.runs,
                    o.uniform ? "uniform within +-" : "normal, spread", o.spread * 100.0);
    }
    for (int i = 0; i < count; ++i) {
        if (o.only > 0 && i != o.only - 1) continue;
        const LevelSpec& lv  = levels[static_cast<size_t>(i)];
        const double     p   = static_cast<double>(wins[static_cast<size_t>(i)]) / o.runs;
        const double     px  = static_cast<double>(exactWins[static_cast<size_t>(i)]) / exact.runs;
        const double     err = 1.96 * std::sqrt(std::max(p * (1.0 - p), 0.25 / o.runs) / o.runs);
        char             rival[64];
        std::snprintf(rival, sizeof rival, "run %.3g, charge %.3g, waits %.3g s", lv.enemy.runner.SpeedForRun,
                      lv.enemy.runner.SpeedForCharging, lv.enemy.delay);
        if (o.markdown)
            std::printf("| %d | %s | %s | %s | %s | %.0f %% ± %.0f | %.0f %% |\n", i + 1, lv.name.c_str(),
                        Materials(lv).c_str(), Finish(lv), rival, p * 100.0, err * 100.0, px * 100.0);
        else
            std::printf("%3d  %-18s %5.1f %% +- %4.1f  exact %3.0f %%  %-10s  %s  [%s]\n", i + 1, lv.name.c_str(),
                        p * 100.0, err * 100.0, px * 100.0, Finish(lv), rival, Materials(lv).c_str());
    }
    return 0;
}
