/*
 * Serves the collector over HTTP. A posted batch goes from the POST handler to HandleBatch, which
 * parses it, stores it and builds the JSON answer; the handler only copies that answer out and
 * logs refusals. The constructor sets up the limits and routes, then Bind must succeed before Run,
 * which blocks until Stop is called. The store is held by reference and must outlive the server.
 */
#include "tools/collector/collector_server.h"

#include "tools/collector/batch.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace rr::collector {

namespace {
// dump() escapes quotes and line breaks, so any reason text can be quoted in the answer.
std::string ErrorJson(const std::string& message) { return nlohmann::json{{"error", message}}.dump(); }
} // namespace

Answer HandleBatch(EventStore& store, const std::string& body) {
    BatchResult batch = ParseBatch(body);
    if (batch.status != 200) return {batch.status, ErrorJson(batch.error)};
    int64_t     fresh = 0;
    std::string error;
    if (!store.Store(batch.events, fresh, error)) return {503, ErrorJson("the batch could not be stored: " + error)};
    // With 10 events of which 7 are new, the answer is stored 7 and duplicates 3. When the store
    // reports -1, it is stored 10 and duplicates -1.
    const int64_t duplicates = fresh < 0 ? -1 : static_cast<int64_t>(batch.events.size()) - fresh;
    return {200, nlohmann::json{{"stored", fresh < 0 ? static_cast<int64_t>(batch.events.size()) : fresh},
                                {"duplicates", duplicates}}
                     .dump()};
}

CollectorServer::CollectorServer(EventStore& store) : m_store(store), m_server(std::make_unique<httplib::Server>()) {
    // The same limit as in ParseBatch, applied by the server before the handler runs; ParseBatch
    // still needs its own check for callers that use HandleBatch directly.
    m_server->set_payload_max_length(kMaxBodyBytes);
    m_server->set_read_timeout(10);
    m_server->set_write_timeout(10);
    // The web build posts from a page of another origin: a browser asks first (a preflight for
    // JSON) and shows the answer to the page only with these headers. Any origin may send, as
    // any program may; a batch carries no credentials.
    m_server->set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    m_server->Options("/v1/events", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
        // In seconds: 24 * 60 * 60, so a browser may reuse the preflight's answer for up to a day.
        res.set_header("Access-Control-Max-Age", "86400");
    });
    m_server->Post("/v1/events", [this](const httplib::Request& req, httplib::Response& res) {
        const Answer a = HandleBatch(m_store, req.body);
        res.status     = a.status;
        res.set_content(a.body, "application/json");
        if (a.status != 200 && !m_quiet)
            std::fprintf(stderr, "ramrun-collector: refused a batch (%d): %s\n", a.status, a.body.c_str());
    });
    m_server->Get("/health",
                  [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    m_server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The handler runs for error answers from the routes as well, so a body already set, such
        // as ParseBatch's reason, must be left alone. Only answers made by the server itself get
        // their text here.
        if (!res.body.empty()) return;
        if (res.status == 413)
            res.set_content(ErrorJson("the batch is over the limit of " + std::to_string(kMaxBodyBytes) + " bytes"),
                            "application/json");
        else if (res.status == 404)
            res.set_content(ErrorJson("no such endpoint (POST /v1/events takes batches)"), "application/json");
    });
}

// No thread is joined here: whoever calls Run on another thread must see it return before this
// object goes.
CollectorServer::~CollectorServer() { Stop(); }

bool CollectorServer::Bind(const std::string& host, int port, std::string& error) {
    m_host = host;
    // Both ways of binding give -1 on failure. For port 0 the system picks the port, and m_port
    // keeps the real one for port() and Url(); the error names the port that was asked for.
    m_port =
        port == 0 ? m_server->bind_to_any_port(host.c_str()) : (m_server->bind_to_port(host.c_str(), port) ? port : -1);
    if (m_port <= 0) {
        error =
            "cannot listen on " + host + ":" + std::to_string(port) + " (in use, or not an address of this machine?)";
        return false;
    }
    return true;
}

std::string CollectorServer::Url() const {
    const bool v6 = m_host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + m_host + "]" : m_host) + ":" + std::to_string(m_port);
}

void CollectorServer::Run() { m_server->listen_after_bind(); }

bool CollectorServer::running() const { return m_server && m_server->is_running(); }

void CollectorServer::Stop() {
    if (m_server) m_server->stop();
}

} // namespace rr::collector
