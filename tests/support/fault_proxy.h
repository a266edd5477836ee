/*
 * Listens on a loopback port picked by the system and gives each connection a thread of its own
 * for a single request. The constructor starts the accept thread, and AcceptLoop hands accepted
 * sockets to Serve, which reads the request, copies the current mode, counts it and acts on it.
 * The mutex covers the mode, the stop flag and the counts, which test and connection threads
 * share. The condition variable wakes hung requests when the mode changes or the proxy is
 * destroyed. Destruction joins the accept thread first, then the connections.
 */
#pragma once
// A proxy on 127.0.0.1 in front of a collector that misbehaves on demand: passes requests on,
// answers 500, hangs (takes the request and never answers), or passes the request on (so the
// collector stores it) and then closes the connection halfway through the answer.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rr::test {

class FaultProxy {
public:
    enum class Mode { Pass, Error500, Hang, CutAfterForward };

    explicit FaultProxy(int targetPort) : m_target(targetPort) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one  = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the system picks a free one; getsockname below reads back which.
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port   = ntohs(a.sin_port);
        m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~FaultProxy() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        // Requests held in Hang sleep on this condition; without the wake-up their threads would
        // never finish and the joins below would block.
        m_changed.notify_all();
        // Once the accept thread has ended nothing appends to m_connections, so the loop below can
        // walk it without the lock.
        m_accept.join();
        for (auto& t : m_connections) t.join();
        ::close(m_listen);
    }

    int         port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Affects requests whose mode has not been read yet, and ends the wait of those already
    // hanging unless the new mode is Hang again.
    void        SetMode(Mode m) {
               {
                   std::lock_guard lock(m_mutex);
                   m_mode = m;
        }
               m_changed.notify_all();
    }
    // Counts by the mode in force when a request had been read completely; a mode never met gives
    // 0.
    int requests(Mode m) const {
        std::lock_guard lock(m_mutex);
        auto            it = m_count.find(m);
        return it == m_count.end() ? 0 : it->second;
    }

private:
    void AcceptLoop() {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop) return;
            }
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms limit brings the loop back to the stop check; a plain blocking accept
            // would sleep through the destructor's request to stop.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Reads one request: its path and body (Content-Length only, as the game sends).
    static bool ReadRequest(int fd, std::string& path, std::string& body) {
        std::string data;
        char        buf[4096];
        size_t      headerEnd = std::string::npos;
        size_t      length    = 0;
        for (;;) {
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headerEnd);
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const auto cl = head.find("content-length:");
                // 15 is the length of "content-length:", and stoul skips the space after it.
                // Without the header the length stays 0 and the body is empty.
                if (cl != std::string::npos) length = std::stoul(head.substr(cl + 15));
                const auto sp = data.find(' ');
                // Cut from `data`, since `head` has been lowercased. For "POST /v1 HTTP/1.1" the
                // spaces are at 4 and 8, so 3 characters from index 5 give "/v1".
                path          = data.substr(sp + 1, data.find(' ', sp + 1) - sp - 1);
            }
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) {
                body = data.substr(headerEnd + 4, length);
                return true;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
        }
    }

    // MSG_NOSIGNAL turns a write to a client that has gone into an error return; the default
    // SIGPIPE would end the test process.
    static void        Write(int fd, const std::string& s) { (void)::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    static std::string Response(int status, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) +
               " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    void Serve(int fd) {
        std::string path, body;
        if (ReadRequest(fd, path, body)) {
            Mode mode;
            {
                std::lock_guard lock(m_mutex);
                // Serve works from this copy, so a later SetMode cannot turn one request into a
                // mix of two modes.
                mode = m_mode;
                m_count[mode]++;
            }
            if (mode == Mode::Error500) Write(fd, Response(500, "{\"error\":\"down for a moment\"}"));
            if (mode == Mode::Hang) {
                std::unique_lock lock(m_mutex);
                // Waiting releases the mutex, which lets SetMode and the destructor in. The copied
                // mode is still Hang afterwards, so the connection closes without an answer.
                m_changed.wait(lock, [&] { return m_stop || m_mode != Mode::Hang; });
            }
            if (mode == Mode::Pass || mode == Mode::CutAfterForward) {
                httplib::Client c("127.0.0.1", m_target);
                auto            res    = c.Post(path.c_str(), body, "application/json");
                std::string     answer = res ? Response(res->status, res->body) : Response(502, "{}");
                // The length header still names the whole body. A 200 answer with body "{}" is 90
                // bytes, so 45 go out and the cut falls inside the headers; a long body is cut
                // within itself.
                if (mode == Mode::CutAfterForward) answer.resize(answer.size() / 2);
                Write(fd, answer);
            }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    int                      m_target, m_listen = -1, m_port = 0;
    mutable std::mutex       m_mutex;
    std::condition_variable  m_changed;
    Mode                     m_mode = Mode::Pass;
    bool                     m_stop = false;
    std::map<Mode, int>      m_count;
    std::thread              m_accept;
    std::vector<std::thread> m_connections;
};

} // namespace rr::test
