// make crash-test: kill -9 over the whole save path, N times (default 1000).
//
// Each run starts ramrun headless on one data folder with a script that plays a level to the
// lose screen and presses its button (b_button: the model's Save, the settings store's flush,
// then the level again), and kills it with SIGKILL at a random moment around the write. The
// store is then opened as the game opens it and must hold either the state before the run or
// the state a whole run leaves, never a mix of the two, and never be lost (set aside as damaged,
// or missing keys it had). The state a whole run leaves is found first on a copy of the store
// (a calibration run, which also times when the write happens); the script and the seed are
// fixed, so a run from the same state always leaves the same state.
#include "engine/core/log.h"
#include "engine/platform/settings_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock  = std::chrono::steady_clock;

namespace {

// The progress the game keeps (the model's seven keys), as read by the game's own store.
constexpr const char* kIntKeys[] = {"SkinIndex", "SkinIndexBG",     "SkinIsOpen",
                                    "Level",     "TotalCountMoney", "CurrentLeaderPosition"};
constexpr const char* kFloatKey  = "SkinProgress";

using State = std::map<std::string, std::string>; // key -> value as text; absent keys are absent

struct Opened {
    State                    state;
    std::vector<std::string> errors; // what the store logged while opening
};

Opened ReadState(const fs::path& dir) {
    Opened      o;
    rr::LogSink old = rr::SetLogSink([&](rr::LogLevel level, std::string_view text) {
        if (level != rr::LogLevel::Info) o.errors.emplace_back(text);
    });
    rr::SettingsStore::Open(dir.string());
    for (const char* k : kIntKeys)
        if (rr::SettingsStore::HasKey(k)) o.state[k] = std::to_string(rr::SettingsStore::GetInt(k, -999999));
    if (rr::SettingsStore::HasKey(kFloatKey))
        o.state[kFloatKey] = std::to_string(rr::SettingsStore::GetFloat(kFloatKey));
    rr::SettingsStore::Close();
    rr::SettingsStore::DeleteAll(); // the memory copy; the file is closed
    rr::SetLogSink(std::move(old));
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos)
            o.errors.push_back("set aside: " + e.path().string());
    return o;
}

std::string Text(const State& s) {
    std::string out;
    for (const auto& [k, v] : s) out += k + "=" + v + " ";
    return out.empty() ? "(empty)" : out;
}

pid_t Spawn(const fs::path& dir, const fs::path& script, const fs::path& log) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const std::string data = dir.string(), input = script.string();
    std::FILE*        out = std::fopen(log.c_str(), "w");
    if (out) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
    }
    execl(RAMRUN_BINARY, "ramrun", "--headless", "--seed", "1", "--max-seconds", "300", "--input", input.c_str(),
          "--data-dir", data.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// What tells a write to the store: the main file's size and time, the journal's size (opening
// makes an empty journal, which is no write).
std::string Stamp(const fs::path& dir) {
    std::string s;
    struct stat st {};
    if (::stat((dir / "settings.db").c_str(), &st) == 0)
        s += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
    if (::stat((dir / "settings.db-wal").c_str(), &st) == 0 && st.st_size > 0) s += ";" + std::to_string(st.st_size);
    return s;
}

void CopyStore(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const char* f : {"settings.db", "settings.db-wal", "settings.db-shm"})
        if (fs::exists(from / f)) fs::copy_file(from / f, to / f);
}

struct Calibration {
    State  next;
    double writeSeconds = 0.0; // from the start to the first change of the store's files
    double lastSeconds  = 0.0; // to the last one (the commit, the checkpoint and the close between)
    double endSeconds   = 0.0;
};

// A whole run on a copy of the store: what it leaves, and when it writes.
std::optional<Calibration> Calibrate(const fs::path& dir, const fs::path& script, const fs::path& work) {
    const fs::path copy = work / "reference";
    CopyStore(dir, copy);
    std::string seen = Stamp(copy);
    Calibration c;
    const auto  t0     = Clock::now();
    const pid_t pid    = Spawn(copy, script, work / "reference.log");
    int         status = 0;
    for (;;) {
        const pid_t  done = waitpid(pid, &status, WNOHANG);
        const double t    = std::chrono::duration<double>(Clock::now() - t0).count();
        if (const std::string now = Stamp(copy); now != seen) {
            if (c.writeSeconds == 0.0) c.writeSeconds = t;
            c.lastSeconds = t;
            seen          = now;
        }
        if (done == pid) {
            c.endSeconds = t;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "crash_test: the reference run failed (status %d); see %s\n", status,
                     (work / "reference.log").c_str());
        return std::nullopt;
    }
    Opened after = ReadState(copy);
    if (!after.errors.empty()) {
        std::fprintf(stderr, "crash_test: the reference run left a bad store: %s\n", after.errors[0].c_str());
        return std::nullopt;
    }
    c.next = after.state;
    if (c.writeSeconds == 0.0) c.writeSeconds = c.lastSeconds = c.endSeconds;
    return c;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: crash_test [RUNS]\n");
        return 2;
    }
    char tmpl[] = "/tmp/ramrun-crash-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const fs::path work = tmpl, dir = work / "data", script = work / "lose.txt";
    fs::create_directories(dir);
    // The level is lost by standing still; the lose screen's button saves and replays it. START
    // is pressed after the first frames: a returning player's first scene is replaced at once.
    std::ofstream(script)
        << "after 0.2 click b_Start\nwait showTap\ntap\nwait stopGame\nafter 3 click b_button\nafter 0.5 quit\n";

    // A player with coins and a place: a save then changes the level and the coins together, so a
    // store that kept one change and lost the other would show.
    rr::SettingsStore::Open(dir.string());
    rr::SettingsStore::SetInt("Level", 2); // past the introduction, whose levels may wipe the store
    rr::SettingsStore::SetInt("TotalCountMoney", 100000);
    rr::SettingsStore::SetInt("CurrentLeaderPosition", 500);
    rr::SettingsStore::SetFloat("SkinProgress", 0.25f);
    rr::SettingsStore::Close();
    rr::SettingsStore::DeleteAll();

    std::mt19937_64            rng(20261224);
    State                      state = ReadState(dir).state;
    std::optional<Calibration> cal;
    int                        keptOld = 0, tookNew = 0, calibrations = 0;
    double                     writeSum = 0.0, spanSum = 0.0;
    const auto                 start = Clock::now();
    for (int run = 1; run <= runs; ++run) {
        if (!cal) {
            cal = Calibrate(dir, script, work);
            if (!cal) return 1;
            ++calibrations;
            writeSum += cal->writeSeconds;
            spanSum += cal->lastSeconds - cal->writeSeconds;
            if (cal->next == state) {
                std::fprintf(stderr,
                             "crash_test: a whole run did not change the store (%s): the save path did not run\n",
                             Text(state).c_str());
                return 1;
            }
        }
        // Over the writes: from a little before the first (process start and level load vary) to
        // just after the last.
        const double from  = std::max(0.0, cal->writeSeconds - std::max(0.01, 0.1 * cal->writeSeconds));
        const double to    = cal->lastSeconds + 0.002;
        const double delay = std::uniform_real_distribution<double>(from, to)(rng);
        const pid_t  pid   = Spawn(dir, script, work / "run.log");
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        const Opened after = ReadState(dir);
        if (!after.errors.empty()) {
            std::fprintf(stderr, "crash_test: run %d (killed at %.1f ms): the store was not usable: %s\n", run,
                         delay * 1e3, after.errors[0].c_str());
            return 1;
        }
        if (after.state == state) {
            ++keptOld;
        } else if (after.state == cal->next) {
            ++tookNew;
            state = after.state;
            cal.reset();
        } else {
            std::fprintf(stderr,
                         "crash_test: run %d (killed at %.1f ms): the store is neither the old nor the new state\n"
                         "  old: %s\n  new: %s\n  got: %s\n",
                         run, delay * 1e3, Text(state).c_str(), Text(cal->next).c_str(), Text(after.state).c_str());
            return 1;
        }
        if (run % 100 == 0) {
            std::printf("crash_test: %d runs: %d kept the old state, %d the new one\n", run, keptOld, tookNew);
            std::fflush(stdout);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("crash_test: %d kill -9 runs over the save path in %.0f s: every store whole; %d kept the old "
                "state, %d the new one (%d whole runs as reference: the writes from about %.0f ms after the start, for "
                "%.1f ms); final state %s\n",
                runs, seconds, keptOld, tookNew, calibrations, writeSum / calibrations * 1e3,
                spanSum / calibrations * 1e3, Text(state).c_str());
    fs::remove_all(work);
    return 0;
}
