/*
 * Writes a small configuration into the given folder, starts the server on it as a child process
 * and polls it over HTTP until it answers. Everything happens in the constructor, which blocks
 * meanwhile; a test then checks ready() before using Url(). The server keeps its data in that
 * folder, so the folder has to outlive this object.
 */
#pragma once
// A clickhouse-server of the test's own on 127.0.0.1, in a temporary folder, when Debian's
// clickhouse-server package is installed (apt-get install clickhouse-server). Tests that need
// it skip with a message saying so when it is not.
#include "tests/support/child_process.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace rr::test {

class ClickHouseServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/clickhouse-server";
    static constexpr const char* kSkip   = "clickhouse-server is not installed: the ClickHouse tests are skipped "
                                           "(apt-get install clickhouse-server to run them)";
    // Asks for execute permission, so a file that is there but cannot be run counts as not
    // installed.
    static bool                  Installed() { return ::access(kBinary, X_OK) == 0; }

    explicit ClickHouseServer(const std::filesystem::path& dir) {
        m_port = FreePort();
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_directories(dir / "tmp");
        // The temporary stream is closed at the end of the statement, so both files are fully
        // written before the process starts.
        std::ofstream(dir / "users.xml") << "<?xml version=\"1.0\"?><yandex><profiles><default/></profiles>"
                                            "<users><default><password></password><networks><ip>127.0.0.1</ip>"
                                            "</networks><profile>default</profile><quota>default</quota></default>"
                                            "</users><quotas><default/></quotas></yandex>\n";
        std::ofstream(dir / "config.xml")
            << "<?xml version=\"1.0\"?><yandex><logger><level>warning</level><console>1</console></logger>"
            << "<http_port>" << m_port << "</http_port><listen_host>127.0.0.1</listen_host>"
            << "<path>" << (dir / "data").string() << "/</path><tmp_path>" << (dir / "tmp").string() << "/</tmp_path>"
            << "<users_config>" << (dir / "users.xml").string() << "</users_config>"
            << "<default_profile>default</default_profile><default_database>default</default_database>"
            << "<mark_cache_size>5368709</mark_cache_size></yandex>\n";
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{kBinary, "--config-file=" + (dir / "config.xml").string()},
            (dir / "out.txt").string(), (dir / "err.txt").string());
        // It answers within a few seconds.
        httplib::Client c("127.0.0.1", m_port);
        c.set_connection_timeout(1);
        // Up to 300 tries with 100 ms between them, about 30 s of waiting plus the requests' own
        // time. Running out is not an error here: ready() simply stays false.
        for (int i = 0; i < 300 && !m_ready; ++i) {
            auto res = c.Get("/ping");
            // The result is empty while nothing listens on the port yet, so it is tested before
            // its status is read.
            m_ready  = res && res->status == 200;
            if (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    bool        ready() const { return m_ready; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    // The port is left at 0 in the zeroed address, which makes the system pick a free one on bind;
    // getsockname then reads back which.
    static int FreePort() {
        const int   s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family      = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

    int                           m_port  = 0;
    bool                          m_ready = false;
    // Its destructor sends SIGTERM and waits for the server to end, so destroying this object can
    // take a while.
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace rr::test
