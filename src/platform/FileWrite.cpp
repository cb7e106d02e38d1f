/*
 * Writes a buffer to a path and reports the first error met, looping because one write may take
 * only part of the data.
 */
#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace busline {

std::string writeWholeFile(const std::string& path, const void* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return std::strerror(errno);
    struct stat st {};
    // Devices and pipes can be written too, but they are neither synced, which they may not
    // support, nor unlinked on failure.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = 0;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0 && error == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        p += n;
        left -= size_t(n);
    }
    // A full disk may show only when the data reaches it.
    if (error == 0 && regular && ::fsync(fd) != 0) error = errno;
    // An earlier error is kept, as it is closer to the cause.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0) return {};
    if (regular) ::unlink(path.c_str());
    return std::strerror(error);
}

}  // namespace busline
