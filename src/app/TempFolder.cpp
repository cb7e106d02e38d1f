/*
 * Makes, marks and deletes temporary folders that tell by a file lock whether their run is alive.
 * create makes the folder and keeps a locked marker open for the object's lifetime; the kernel
 * drops that lock when the last process holding it ends, however it ends. removeAbandoned takes a
 * lock it can get as proof that the owner is gone. Deletion works through open folder descriptors
 * rather than full paths, so a folder swapped for a link midway is not followed.
 */
#include "app/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace busline {

namespace {

namespace fs = std::filesystem;

std::string temporaryDirectory() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec || dir.empty()) dir = "/tmp";
    return dir.string();
}

// Folders we make are a few levels deep at most; this only bounds a
// hand-made tree.
constexpr int kMaxDepth = 32;

bool removeTree(int parentFd, const std::string& name, int depth) {
    const int fd = ::openat(parentFd, name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A link or a plain file goes itself; what it points at stays.
        if (errno == ENOTDIR || errno == ELOOP) return ::unlinkat(parentFd, name.c_str(), 0) == 0;
        // Already gone is what the caller wanted, so it counts as removed.
        return errno == ENOENT;
    }
    // On success the stream owns fd, and closedir closes it; until then fd still serves the calls
    // relative to this folder.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Counting the named folder as 0, one at depth 31 is still emptied; one at depth 32 is left,
    // and the failure passes up so that its parents stay too.
    bool ok = depth < kMaxDepth;
    // Names are gathered first because deleting entries while readdir walks the folder may disturb
    // the walk.
    std::vector<std::string> entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry != "." && entry != "..") entries.push_back(entry);
    }
    for (const std::string& entry : entries) {
        if (!ok) break;
        struct stat st {};
        if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ok = removeTree(fd, entry, depth + 1) && ok;
        else
            ok = ::unlinkat(fd, entry.c_str(), 0) == 0 && ok;
    }
    ::closedir(dir);
    return ok && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

bool removeTreeAt(int parentFd, const std::string& name) {
    return removeTree(parentFd, name, 0);
}

std::unique_ptr<TempFolder> TempFolder::create(const std::string& prefix, std::string& why) {
    std::string path = temporaryDirectory() + "/" + prefix + "XXXXXX";
    // Replaces the six X characters in path itself, so path names the real folder from here on.
    if (!::mkdtemp(path.data())) {
        why = "cannot create a temporary folder in " + temporaryDirectory() + ": " +
              std::strerror(errno);
        return nullptr;
    }
    // The marker appears under its name already locked: it is locked under a
    // name of its own first, then renamed.
    const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int fd = dirFd < 0 ? -1
                       : ::openat(dirFd, ".busline-run-new",
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::renameat(dirFd, ".busline-run-new", dirFd, kMarker) != 0) {
        // Built before the closes below, which could overwrite errno.
        why = "cannot mark the temporary folder " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        if (dirFd >= 0) ::close(dirFd);
        std::error_code ec;
        fs::remove_all(path, ec);
        return nullptr;
    }
    ::close(dirFd);
    // Kept open for the run; a forked child shares the lock with its parent.
    return std::unique_ptr<TempFolder>(new TempFolder(std::move(path), fd));
}

TempFolder::~TempFolder() {
    const fs::path p(path_);
    const int parentFd = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd >= 0) {
        // The marker stays locked until the tree is gone, so another start cannot begin deleting
        // the same folder.
        removeTreeAt(parentFd, p.filename().string());
        ::close(parentFd);
    }
    ::close(markerFd_);
}

int TempFolder::removeAbandoned(const std::string& prefix) {
    const std::string tmp = temporaryDirectory();
    const int tmpFd = ::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmpFd < 0) return 0;
    // Reads through a duplicate, since closedir closes its descriptor and tmpFd is needed for the
    // deletions.
    DIR* dir = ::fdopendir(::dup(tmpFd));
    std::vector<std::string> candidates;
    if (dir) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // For the prefix busline-shot-, 13 characters long, only names of 19 characters pass.
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                candidates.push_back(name);
        }
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        // A real folder of ours, opened without following a link.
        const int fd = ::openat(tmpFd, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
        const int marker =
            ours ? ::openat(fd, kMarker, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) : -1;
        struct stat ms {};
        // LOCK_NB makes a held lock fail at once: that run is alive. A folder without a marker,
        // such as one create has not finished, is left alone.
        const bool abandoned = marker >= 0 && ::fstat(marker, &ms) == 0 && S_ISREG(ms.st_mode) &&
                               ms.st_uid == ::geteuid() && ::flock(marker, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        // Held while deleting, so that two starts do not delete together.
        if (abandoned && removeTreeAt(tmpFd, name)) ++removed;
        if (marker >= 0) ::close(marker);
    }
    ::close(tmpFd);
    return removed;
}

}  // namespace busline
