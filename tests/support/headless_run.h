#pragma once
// The ramrun program run headless from an input script in a folder of its own (the script, the
// output and the data folder), and its log read back by game time (the run takes --log-time).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace rr::test {

// Level 1 from the start screen to its finish line: START, the tap that starts the race, and the
// three charges of the shipped level that each rate GREAT (Glass, Wood, Glass).
inline constexpr const char* kLevel1Race = "click b_Start\n"
                                           "wait showTap\n"
                                           "tap\n"
                                           "after 0.3 hold 1.5\n" // Glass
                                           "wait damage\n"
                                           "after 4 hold 2.4\n" // Wood
                                           "wait damage\n"
                                           "after 4 hold 1.5\n" // Glass
                                           "wait damage\n";

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ramrun-headless-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs ramrun headless with `script` and the further `options` (level files, tracing); its exit
    // status. The run keeps its settings in dir/data.
    int Run(const std::string& script, const std::string& options) {
        std::ofstream(dir / "script.txt") << script;
        const std::string cmd = std::string(RAMRUN_BINARY) + " --headless --seed 3 --log-time " + options +
                                " --input " + (dir / "script.txt").string() + " --data-dir " + (dir / "data").string() +
                                " >" + (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
        const int          raw = std::system(cmd.c_str());
        std::ifstream      out(dir / "out.txt"), err(dir / "err.txt");
        std::ostringstream o, e;
        o << out.rdbuf();
        e << err.rdbuf();
        log    = o.str();
        errors = e.str();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The log lines that contain `text`, with their game times.
    std::vector<std::pair<double, std::string>> Lines(const std::string& text) const {
        std::vector<std::pair<double, std::string>> out;
        std::istringstream                          in(log);
        std::string                                 line;
        const std::regex                            stamp(R"(^\[([0-9.]+)\])");
        while (std::getline(in, line)) {
            std::smatch m;
            if (line.find(text) != std::string::npos && std::regex_search(line, m, stamp))
                out.emplace_back(std::stod(m[1]), line);
        }
        return out;
    }
    // The game times alone.
    std::vector<double> Times(const std::string& text) const {
        std::vector<double> out;
        for (const auto& l : Lines(text)) out.push_back(l.first);
        return out;
    }

    std::filesystem::path dir;
    std::string           log, errors;
};

} // namespace rr::test
