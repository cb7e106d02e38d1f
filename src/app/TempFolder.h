#pragma once
// A private temporary folder for one run (a scenario file's fresh install, a
// screenshot's throw-away store), made with mkdtemp so that no folder or link
// someone else put in the temporary directory is ever adopted.
//
// Each folder holds a marker file that its run keeps locked (a forked child
// shares the lock), so a folder whose run was killed can be told from one in
// use: `removeAbandoned` deletes the former at the next start. Deleting never
// follows a symbolic link, and never touches a folder without the marker.
#include <memory>
#include <string>

namespace busline {

class TempFolder {
public:
    // In the system's temporary directory ($TMPDIR, else /tmp), named
    // `prefix` + six random characters. Null when it cannot be made; `why` says why.
    static std::unique_ptr<TempFolder> create(const std::string& prefix, std::string& why);

    // Deletes every folder `prefix`* in the temporary directory whose marker
    // nobody holds. Returns how many were deleted.
    static int removeAbandoned(const std::string& prefix);

    // Removes the folder and everything in it.
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

    static constexpr const char* kMarker = ".busline-run";

private:
    TempFolder(std::string path, int markerFd) : path_(std::move(path)), markerFd_(markerFd) {}
    std::string path_;
    int markerFd_;
};

// Removes `name` inside the open folder `parentFd` with everything below it;
// symbolic links are removed, never followed. False when something stayed.
bool removeTreeAt(int parentFd, const std::string& name);

}  // namespace busline
