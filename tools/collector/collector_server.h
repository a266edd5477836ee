#pragma once
// The collector's HTTP side: POST /v1/events takes a batch (see batch.h), stores it and answers
// only once it is stored:
//   200 {"stored":N,"duplicates":M}   (M is -1 when the store cannot tell)
//   400 {"error":"event 2 (id ...): field \"status\": ..."}   a bad batch, nothing stored
//   413 {"error":"..."}   a batch over the size limit
//   503 {"error":"..."}   the store failed; the game keeps the batch and sends it again
// GET /health answers "ok".
#include "tools/collector/event_store.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace rr::collector {

struct Answer {
    int         status = 200;
    std::string body; // JSON
};

// The answer to one batch, without sockets.
Answer HandleBatch(EventStore& store, const std::string& body);

class CollectorServer {
public:
    explicit CollectorServer(EventStore& store);
    ~CollectorServer();
    CollectorServer(const CollectorServer&)            = delete;
    CollectorServer& operator=(const CollectorServer&) = delete;

    // Binds host:port (port 0: any free port). False with `error` set.
    bool        Bind(const std::string& host, int port, std::string& error);
    int         port() const { return m_port; }
    std::string Url() const; // http://HOST:PORT, what the game's --analytics-url takes
    // Serves until Stop (from another thread or a signal watcher).
    void Run();
    void Stop();
    bool running() const;
    // Log lines on stderr for refused batches (off in tests).
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    EventStore&                      m_store;
    std::unique_ptr<httplib::Server> m_server;
    std::string                      m_host;
    int                              m_port  = 0;
    bool                             m_quiet = false;
};

} // namespace rr::collector
