#pragma once
// A ramrun collector in this process, on 127.0.0.1 with a SQLite store in a temporary folder,
// and a look into what it stored.
#include "engine/platform/sqlite_db.h"
#include "tools/collector/collector_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

namespace rr::test {

// A temporary folder named after the running test, removed afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& what) {
        path = std::filesystem::temp_directory_path() / ("ramrun-" + what + "-" + std::to_string(::getpid()) + "-" +
                                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string           operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

class LocalCollector {
public:
    explicit LocalCollector(const std::string& dbFile) : m_file(dbFile) {
        std::string error;
        m_store = collector::OpenSqliteStore(dbFile, error);
        EXPECT_TRUE(m_store) << error;
        m_server = std::make_unique<collector::CollectorServer>(*m_store);
        m_server->SetQuiet(true);
        EXPECT_TRUE(m_server->Bind("127.0.0.1", 0, error)) << error;
        m_thread = std::thread([this] { m_server->Run(); });
        while (!m_server->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalCollector() {
        m_server->Stop();
        m_thread.join();
    }
    int         port() const { return m_server->port(); }
    std::string Url() const { return m_server->Url(); }

    // The stored event ids, and how many rows there are (a repeat would show as more rows than ids).
    std::multiset<std::string> StoredIds() const {
        SqliteDb    db;
        std::string error;
        db.Open(m_file, error);
        SqliteStatement            q(db, "SELECT id FROM events");
        std::multiset<std::string> ids;
        while (q.Step()) ids.insert(q.Text(0));
        return ids;
    }

private:
    std::string                                 m_file;
    std::unique_ptr<collector::EventStore>      m_store;
    std::unique_ptr<collector::CollectorServer> m_server;
    std::thread                                 m_thread;
};

} // namespace rr::test
