/*
 * Turns the stores' level counts into a report, either as lines of text or as one HTML page with
 * an SVG chart and a table. Both forms take their figures from Rate, Quantile and Seconds, so they
 * show the same numbers. Neither sorts its input: a caller who wants the levels in playing order
 * calls SortLevels first. Nothing is kept between calls, and the functions only return strings.
 */
#include "tools/collector/funnel_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rr::collector {
namespace {

// `fmt` must take exactly one double; a result longer than 63 characters is cut.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// "46" for whole values, else one decimal.
std::string Seconds(std::optional<double> v) {
    if (!v) return "-";
    // The tolerance absorbs the rounding errors that interpolation in Quantile can leave. 46.0
    // gives "46 s", 57.6 gives "57.6 s", and no value gives "-".
    return std::fabs(*v - std::round(*v)) < 1e-9 ? Format("%.0f", *v) + " s" : Format("%.1f", *v) + " s";
}

std::string Rate(const LevelCounts& l) {
    // Avoids a division by zero. The two counts are independent, so the rate is not capped at 100:
    // 3 completed of 8 started give 37.5%, 3 of 2 give 150.0%.
    if (l.started == 0) return "-";
    return Format("%.1f", 100.0 * static_cast<double>(l.completed) / static_cast<double>(l.started)) + "%";
}

// The level number of "LevelN", or -1.
long LevelNumber(const std::string& name) {
    // At most 14 characters leaves at most nine digits after "Level", and 999999999 fits even a
    // 32-bit long, so stol below cannot throw. "Level" alone has no number.
    if (name.rfind("Level", 0) != 0 || name.size() == 5 || name.size() > 14) return -1;
    for (size_t i = 5; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return -1;
    return std::stol(name.substr(5));
}

// Each character is replaced once in a single pass, so the ampersand of an inserted entity is not
// escaped again.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::optional<double> Quantile(std::vector<int64_t> values, double q) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const double pos  = q * static_cast<double>(values.size() - 1);
    const size_t low  = static_cast<size_t>(std::floor(pos));
    // Keeps the index inside the list when pos is the last element, as for q = 1 or a single
    // value.
    const size_t high = std::min(low + 1, values.size() - 1);
    const double frac = pos - static_cast<double>(low);
    return static_cast<double>(values[low]) + frac * static_cast<double>(values[high] - values[low]);
}

void SortLevels(std::vector<LevelCounts>& levels) {
    std::sort(levels.begin(), levels.end(), [](const LevelCounts& a, const LevelCounts& b) {
        const long na = LevelNumber(a.progression), nb = LevelNumber(b.progression);
        // Numbered levels come first and in number order, so Level2 precedes Level10, and a name
        // such as "Bonus" follows them. Names without a number all compare as -1 and fall through
        // to the text order, as do "Level7" and "Level07".
        if ((na < 0) != (nb < 0)) return na >= 0;
        if (na != nb) return na < nb;
        return a.progression < b.progression;
    });
}

std::string FunnelText(const std::vector<LevelCounts>& levels) {
    std::string out;
    for (const LevelCounts& l : levels) {
        char buf[256];
        // The casts make the counts match %lld, since int64_t may be a plain long. A name longer
        // than 8 characters is not cut but pushes its line to the right.
        std::snprintf(buf, sizeof buf,
                      "%-8s  started %lld  completed %lld  failed %lld  completion %s  median %s  p90 %s\n",
                      l.progression.c_str(), static_cast<long long>(l.started), static_cast<long long>(l.completed),
                      static_cast<long long>(l.failed), Rate(l).c_str(), Seconds(Quantile(l.durations, 0.5)).c_str(),
                      Seconds(Quantile(l.durations, 0.9)).c_str());
        out += buf;
    }
    return out;
}

std::string FunnelHtml(const std::vector<LevelCounts>& levels) {
    // Starts at 1 so that the widths never divide by zero. With started 40, completed 30 and
    // failed 20, most is 50 and the bars are 416, 312 and 208 wide.
    int64_t most = 1;
    for (const LevelCounts& l : levels) most = std::max({most, l.started, l.completed + l.failed});
    const int   rowHeight = 34, labelWidth = 90, barWidth = 520;
    // 40 covers the legend above the first row and a margin below. Three levels give 142, with
    // rows at 30, 64 and 98, the last bar ending at 120.
    const int   height = 40 + rowHeight * static_cast<int>(levels.size());
    std::string svg    = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(labelWidth + barWidth + 160) + "\" height=\"" + std::to_string(height) +
                      "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    int y = 30;
    for (const LevelCounts& l : levels) {
        auto width = [&](int64_t n) {
            // The cast drops the fraction, so a very small count can have a bar of width 0; its
            // title still holds the number.
            return std::to_string(static_cast<int>(barWidth * static_cast<double>(n) / static_cast<double>(most)));
        };
        svg += "<text x=\"0\" y=\"" + std::to_string(y + 12) + "\">" + Escape(l.progression) + "</text>\n";
        // Started as the full bar, completed over it; the rest of the bar is the drop-off.
        svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               width(l.started) + "\" height=\"14\" fill=\"#f2a65a\"><title>started " + std::to_string(l.started) +
               "</title></rect>\n";
        // SVG paints in document order, so this bar must be written after the started one or it
        // would be hidden beneath it.
        svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               width(l.completed) + "\" height=\"14\" fill=\"#3f9b5a\"><title>completed " +
               std::to_string(l.completed) + "</title></rect>\n";
        // Sits below the other two bars, which are 14 high, and ends at y + 22, inside the row
        // height of 34.
        svg += "<rect x=\"" + std::to_string(labelWidth) + "\" y=\"" + std::to_string(y + 16) + "\" width=\"" +
               width(l.failed) + "\" height=\"6\" fill=\"#c8463c\"><title>failed " + std::to_string(l.failed) +
               "</title></rect>\n";
        svg += "<text x=\"" + std::to_string(labelWidth + barWidth + 10) + "\" y=\"" + std::to_string(y + 12) + "\">" +
               Escape(Rate(l)) + " completed</text>\n";
        y += rowHeight;
    }
    svg += "<text x=\"0\" y=\"16\">green: completed, orange: started but not completed (drop-off), red: "
           "failed</text>\n</svg>\n";

    std::string table =
        "<table>\n<tr><th>level</th><th>started</th><th>completed</th><th>failed</th><th>completion</th>"
        "<th>median</th><th>p90</th></tr>\n";
    // Same order as the chart. Each Quantile call copies and sorts the durations again.
    for (const LevelCounts& l : levels)
        table += "<tr><td>" + Escape(l.progression) + "</td><td>" + std::to_string(l.started) + "</td><td>" +
                 std::to_string(l.completed) + "</td><td>" + std::to_string(l.failed) + "</td><td>" + Escape(Rate(l)) +
                 "</td><td>" + Seconds(Quantile(l.durations, 0.5)) + "</td><td>" + Seconds(Quantile(l.durations, 0.9)) +
                 "</td></tr>\n";
    table += "</table>\n";
    // An empty list still gives a complete page, with the legend and the table's header row only.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Ramrun level funnel</title>\n"
           "<style>body{font-family:sans-serif;margin:2em}td,th{padding:2px 10px;text-align:right}</style></head>\n"
           "<body><h1>Ramrun level funnel</h1>\n<p>Installs per level; durations are of completed levels, in "
           "seconds.</p>\n" +
           svg + table + "</body></html>\n";
}

} // namespace rr::collector
