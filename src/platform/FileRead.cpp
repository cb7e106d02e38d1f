/*
 * Reads a file into memory under a byte limit and turns each failure into an outcome plus a phrase
 * for messages. The size from fstat gives an early refusal and a first buffer size, but the read
 * loop enforces the limit itself, since the size can change meanwhile. A caller's string is
 * cleared first and filled only on success.
 */
#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace busline {

namespace {

std::string tooLarge(unsigned long long size, size_t limit) {
    return "is " + std::to_string(size) + " bytes, more than the limit of " + describeBytes(limit);
}

std::string notRegular(mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : nullptr;
    return kind ? std::string("is ") + kind + ", not a regular file" : "is not a regular file";
}

// Owns the descriptor, so every early return in readBoundedFile() closes it; a negative value from
// a failed open is left alone.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string describeBytes(size_t bytes) {
    // Only exact multiples are shortened, so no message rounds a limit: 2048 gives "2 KiB", 1536
    // stays "1536 bytes".
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (size_t(1) << 10) && bytes % (size_t(1) << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

FileRead readBoundedFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    // Non-blocking, so that opening a pipe with no writer returns at once; the
    // type is then judged on what was opened, not on a name that may change.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return {FileRead::Unreadable, std::strerror(errno)};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {FileRead::Unreadable, std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) return {FileRead::Refused, notRegular(st.st_mode)};
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
        return {FileRead::Refused, tooLarge(static_cast<unsigned long long>(st.st_size), limit)};
    // The file may grow while it is read: one byte past the limit tells.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        // A file of unchanged size never fills the spare byte and ends at the zero read below.
        // With a limit of 100 and a size of 60, the buffer starts at 61 and can grow to 101;
        // filling all 101 proves the file too long.
        if (have == out.size()) {
            if (out.size() > limit) {
                out.clear();
                return {FileRead::Refused,
                        "grew past the limit of " + describeBytes(limit) + " while it was read"};
            }
            out.resize(std::min(limit + 1, out.size() * 2));
        }
        const ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            const std::string why = std::strerror(errno);
            out.clear();
            return {FileRead::Unreadable, why};
        }
        if (n == 0) break;
        have += size_t(n);
    }
    out.resize(have);
    return {FileRead::Read, {}};
}

}  // namespace busline
