#pragma once
// A program started by a test, its output in files, ended with SIGTERM (then SIGKILL).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rr::test {

class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const std::string& outFile, const std::string& errFile)
        : m_out(outFile) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&)            = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line of its standard output that contains `marker`, waiting up to `seconds`.
    std::string WaitForLine(const std::string& marker, double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(m_out);
            std::string   line;
            while (std::getline(in, line))
                if (line.find(marker) != std::string::npos) return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    // SIGTERM, then up to `seconds` for it to end (SIGKILL after). Its exit status, or -1 when
    // it had to be killed.
    int Stop(double seconds = 15.0) {
        if (m_pid <= 0) return m_status;
        ::kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int        raw = 0;
        while (::waitpid(m_pid, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &raw, 0);
                m_pid           = -1;
                return m_status = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid           = -1;
        return m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

private:
    pid_t       m_pid    = -1;
    int         m_status = -1;
    std::string m_out;
};

} // namespace rr::test
