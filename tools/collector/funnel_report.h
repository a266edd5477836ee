#pragma once
// The level funnel: per level, installs that started, completed and failed it, the completion
// rate and the median and 90th-percentile time to complete it; as text lines and as a small
// HTML page with a bar chart.
#include "tools/collector/event_store.h"

#include <optional>
#include <string>
#include <vector>

namespace rr::collector {

// The q-quantile (0..1) of `values`, interpolated linearly between the two nearest ranks (the
// median of 10 and 20 is 15). nullopt for no values.
std::optional<double> Quantile(std::vector<int64_t> values, double q);

// Levels in play order: "Level2" before "Level10"; other names after them, in text order.
void SortLevels(std::vector<LevelCounts>& levels);

// One line per level, beginning with its progression name:
// "Level1  started 3  completed 2  failed 1  completion 66.7%  median 46 s  p90 51.2 s"
std::string FunnelText(const std::vector<LevelCounts>& levels);
std::string FunnelHtml(const std::vector<LevelCounts>& levels);

} // namespace rr::collector
