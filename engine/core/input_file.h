#pragma once
// Reading a file the player or a tool hands us (a level, the build, an input script): a regular
// file only, and no larger than a limit, so /dev/zero, a FIFO or a folder is a clear refusal
// instead of a process that grows until it dies, blocks for ever or reads nothing.
#include <cstddef>
#include <optional>
#include <string>

namespace rr {

// The limit for every such file (docs/levels.md, docs/input-scripts.md).
inline constexpr size_t kInputFileLimit = 16u << 20; // 16 MiB

// Reads the whole file into `text`. On failure returns the reason, without the path (the caller
// names the file): "no such file", "it is a folder, not a file", "it is larger than 16 MiB" ...
std::optional<std::string> ReadInputFile(const std::string& path, std::string& text, size_t limit = kInputFileLimit);

// "16 MiB", "512 KiB" or "100 bytes".
std::string SizeText(size_t bytes);

} // namespace rr
