// ramrun-collector: takes the game's analytics batches and reports the level funnel.
//
//   ramrun-collector serve (--db FILE | --clickhouse URL) [--port N] [--host ADDRESS]
//   ramrun-collector report (--db FILE | --clickhouse URL) [--html FILE]
#include "tools/collector/collector_server.h"
#include "tools/collector/funnel_report.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

using namespace rr::collector;

namespace {

const char* kUsage = "usage: ramrun-collector serve (--db FILE | --clickhouse URL) [--port N] [--host ADDRESS]\n"
                     "       ramrun-collector report (--db FILE | --clickhouse URL) [--html FILE]\n"
                     "  serve    take the game's event batches on http://ADDRESS:N/v1/events (default 127.0.0.1:8765;\n"
                     "           --port 0 picks a free port) until SIGTERM or Ctrl-C\n"
                     "  report   print a line per level and write the funnel as an HTML page (default funnel.html)\n"
                     "  --db FILE         SQLite file of events (created when absent)\n"
                     "  --clickhouse URL  ClickHouse's HTTP interface, e.g. http://127.0.0.1:8123 (https when remote;\n"
                     "                    CLICKHOUSE_USER and CLICKHOUSE_PASSWORD from the environment log in)\n";

// An empty db or clickhouse means the option was not given; Parse relies on that to require
// exactly one store. The default host is loopback, so other machines can reach the server only
// when --host says so.
struct Args {
    std::string command, db, clickhouse, host = "127.0.0.1", html = "funnel.html";
    int         port = 8765;
};

// Fills `a` from the command line, or returns false with the reason in `error`. The returns use
// the comma operator: the message is assigned first, then false is returned. An option given twice
// keeps its last value.
bool Parse(int argc, char** argv, Args& a, std::string& error) {
    if (argc < 2) return error = "no command", false;
    a.command = argv[1];
    // Help returns before the store check below, so it needs no --db or --clickhouse; main prints
    // the usage text. It is recognised only as the first argument.
    if (a.command == "--help" || a.command == "-h") return true;
    if (a.command != "serve" && a.command != "report") return error = "unknown command: " + a.command, false;
    for (int i = 2; i < argc; ++i) {
        const std::string o    = argv[i];
        // Takes the argument after the option and moves the loop's own `i` past it, so the value
        // is not read as an option on the next turn.
        auto              next = [&](std::string& out) {
            if (i + 1 >= argc) return error = o + " needs a value", false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (o == "--db") {
            if (!next(a.db)) return false;
        } else if (o == "--clickhouse") {
            if (!next(a.clickhouse)) return false;
        } else if (o == "--host" && a.command == "serve") {
            if (!next(a.host)) return false;
        } else if (o == "--html" && a.command == "report") {
            if (!next(a.html)) return false;
        } else if (o == "--port" && a.command == "serve") {
            if (!next(v)) return false;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), a.port);
            // from_chars stops at the first character that is not a digit, so the end pointer has
            // to be checked too: "80x" yields 80 without an error code but leaves "x" unread, and
            // is refused.
            if (ec != std::errc() || p != v.data() + v.size() || a.port < 0 || a.port > 65535)
                return error = "--port: expected 0 to 65535, got " + v, false;
        } else return error = "unknown option for " + a.command + ": " + o, false;
    }
    // The two are equal when both are missing or both are given; either way there is no single
    // store to use.
    if (a.db.empty() == a.clickhouse.empty()) return error = "give either --db FILE or --clickhouse URL", false;
    return true;
}

// Binds, starts the watcher, then blocks in Run until the server stops. Returns the process exit
// code: 1 when the address cannot be bound, otherwise 0.
int Serve(const Args& a, EventStore& store, const std::string& where) {
    CollectorServer server(store);
    std::string     error;
    if (!server.Bind(a.host, a.port, error)) {
        std::fprintf(stderr, "ramrun-collector: %s\n", error.c_str());
        return 1;
    }
    // SIGTERM and Ctrl-C go to one watcher thread, which stops the server from outside the
    // signal context (a handler may call almost nothing).
    std::atomic<bool> served{false};
    // The thread inherits the signal mask set in main. sigwait needs both signals blocked;
    // otherwise their default action would end the process before it could stop the server.
    std::thread       watcher([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        int sig = 0;
        sigwait(&set, &sig);
        while (!served) { // a signal before the server runs must still stop it
            server.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::printf("ramrun-collector: listening on %s (store: %s)\n", server.Url().c_str(), where.c_str());
    if (a.host != "127.0.0.1" && a.host != "::1" && a.host != "localhost")
        std::printf("ramrun-collector: plain HTTP on %s: put a TLS proxy in front for the game's https\n",
                    a.host.c_str());
    // Run blocks for as long as the server lives, and stdout is fully buffered when it is a pipe
    // or a file. Without the flush, a process waiting for the address would not see it.
    std::fflush(stdout);
    server.Run();
    // Set before the signal below, so a watcher woken by it skips its loop and ends. If a signal
    // already stopped the server, the extra SIGTERM just stays pending, since it is blocked in
    // every thread.
    served = true;
    ::kill(::getpid(), SIGTERM); // ends the watcher when the server stopped on its own
    // The watcher holds references to `server` and `served`, so it must end before they are
    // destroyed; destroying a thread not yet joined would also terminate the process.
    watcher.join();
    std::printf("ramrun-collector: stopped\n");
    return 0;
}

int Report(const Args& a, EventStore& store) {
    std::string error;
    auto        levels = store.Funnel(error);
    // No value means the query failed. An empty list is a valid result, and the page is still
    // written for it.
    if (!levels) {
        std::fprintf(stderr, "ramrun-collector: %s\n", error.c_str());
        return 1;
    }
    SortLevels(*levels);
    std::fputs(FunnelText(*levels).c_str(), stdout);
    std::ofstream out(a.html);
    out << FunnelHtml(*levels);
    if (!out) {
        std::fprintf(stderr, "ramrun-collector: cannot write %s\n", a.html.c_str());
        return 1;
    }
    // Goes to stderr so that stdout carries only the funnel lines and can be piped.
    std::fprintf(stderr, "ramrun-collector: funnel page written to %s\n", a.html.c_str());
    return 0;
}

} // namespace

// Exit codes: 0 for success or help, 1 when the store, the server or the report fails, 2 for a bad
// command line.
int main(int argc, char** argv) {
    Args        a;
    std::string error;
    if (!Parse(argc, argv, a, error)) {
        std::fprintf(stderr, "ramrun-collector: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (a.command == "--help" || a.command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Before any thread starts, so that every thread leaves these signals to the watcher.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    // Parse left exactly one of the two set, so an empty db means ClickHouse.
    auto store = a.db.empty() ? OpenClickHouseStore(a.clickhouse, error) : OpenSqliteStore(a.db, error);
    if (!store) {
        std::fprintf(stderr, "ramrun-collector: %s\n", error.c_str());
        return 1;
    }
    const std::string where = a.db.empty() ? "ClickHouse" : a.db;
    return a.command == "serve" ? Serve(a, *store, where) : Report(a, *store);
}
