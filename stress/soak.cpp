// make soak: plays N bot levels (default 10,000) back to back in one process, the scenes of the
// shipped build in turn, and prints the resident memory at the start, along the way and at the
// end. A benchmark, not a test: it says what memory a long session keeps, nothing is asserted.
#include "../bench/race_bot.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Resident set size in KiB (/proc/self/statm, in pages).
long RssKiB() {
    std::ifstream in("/proc/self/statm");
    long          size = 0, resident = 0;
    in >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes the heap has handed out and not had back (RSS also counts what the allocator keeps).
long HeapKiB() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    const long levels = argc > 1 ? std::atol(argv[1]) : 10000;
    // --trim: hand the allocator's free memory back after each level, to tell memory the game
    // keeps from memory the allocator keeps.
    const bool trim = argc > 2 && std::string(argv[2]) == "--trim";
    if (levels <= 0) {
        std::fprintf(stderr, "usage: soak [LEVELS] [--trim]\n");
        return 2;
    }
    rr::bench::SilenceLog();
    const int  scenes = static_cast<int>(rr::bench::BuildLevels().size());
    const auto start  = std::chrono::steady_clock::now();
    // After a first round of every scene: pools and caches have their working size.
    long   base = 0, heapBase = 0, finished = 0;
    double simSeconds = 0.0;
    for (long i = 0; i < levels; ++i) {
        {
            rr::bench::LevelSession session(static_cast<int>(i % scenes));
            (void)session.PlayToFinish(240.0);
            simSeconds += rr::Time::timeAsDouble();
            if (session.finishedRace()) ++finished;
        }
        if (trim) malloc_trim(0);
        if (i + 1 == scenes) base = RssKiB(), heapBase = HeapKiB();
        if ((i + 1) % (levels >= 10000 ? 1000 : 100) == 0 || i + 1 == levels) {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("soak: %ld levels in %.0f s, RSS %ld KiB (%+ld KiB since the first %d), heap in use %ld KiB "
                        "(%+ld KiB)\n",
                        i + 1, s, RssKiB(), base ? RssKiB() - base : 0, scenes, HeapKiB(),
                        heapBase ? HeapKiB() - heapBase : 0);
            std::fflush(stdout);
        }
    }
    const double s        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perLevel = 1.0 / static_cast<double>(levels > scenes ? levels - scenes : 1);
    std::printf(
        "soak: %ld bot levels (%.0f simulated s, %ld to the finish line) in %.0f s; RSS %ld KiB after the first "
        "%d levels, %ld KiB at the end: %+ld KiB (%+.2f KiB a level); heap in use %+ld KiB (%+.2f KiB a level)\n",
        levels, simSeconds, finished, s, base, scenes, RssKiB(), RssKiB() - base,
        static_cast<double>(RssKiB() - base) * perLevel, HeapKiB() - heapBase,
        static_cast<double>(HeapKiB() - heapBase) * perLevel);
    return 0;
}
