#include "engine/core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rr {
namespace {

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&)            = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::string SizeText(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::optional<std::string> ReadInputFile(const std::string& path, std::string& text, size_t limit) {
    text.clear();
    // Non-blocking, so that opening a FIFO with no writer does not wait for one; the kind of the
    // file is then looked at on the open descriptor (no window for a swap in between).
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return "it is " + KindOf(st.st_mode) + ", not a regular file";
    if (static_cast<unsigned long long>(st.st_size) > limit)
        return "it is larger than " + SizeText(limit) + " (" + std::to_string(st.st_size) + " bytes)";
    // The size may change under us: read at most one byte past the limit and judge what came.
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > limit) break;
            text.resize(text.size() + 4096 > limit + 1 ? limit + 1 : text.size() + 4096);
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = std::strerror(errno);
            text.clear();
            return why;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    if (got > limit) {
        text.clear();
        return "it is larger than " + SizeText(limit);
    }
    return std::nullopt;
}

} // namespace rr
