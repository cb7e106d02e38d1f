#pragma once
// Reading a whole text file the game was given (a scene, a script, a build
// list) without trusting it: only a regular file is read, never more than a
// stated number of bytes, and the open never waits on a pipe or a device.
#include <cstddef>
#include <string>

namespace busline {

struct FileRead {
    enum Outcome { Read, Unreadable, Refused };
    Outcome outcome = Read;
    // Unreadable: the system's reason ("No such file or directory"). Refused:
    // what the file is, to follow its name ("is a pipe, not a regular file",
    // "is 20000000 bytes, more than the limit of 16 MiB").
    std::string why;
    explicit operator bool() const { return outcome == Read; }
};

// Fills `out` with the file's bytes; on failure `out` is left empty.
FileRead readBoundedFile(const std::string& path, size_t limit, std::string& out);

// "16 MiB", "4 KiB", "300 bytes": how limits are written in messages.
std::string describeBytes(size_t bytes);

}  // namespace busline
