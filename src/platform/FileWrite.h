#pragma once
// Writing a whole file (a screenshot) so that a full disk or a file-size limit
// is reported, not left behind as a truncated file that looks written.
#include <cstddef>
#include <string>

namespace busline {

// Replaces the file's contents with `size` bytes. Every write, the flush to
// the disk and the close are checked; on failure the partial file is removed
// and the reason returned ("No space left on device"), else "". Past a
// file-size limit the write fails only where SIGXFSZ is ignored, as the game
// does; otherwise the kernel stops the process.
std::string writeWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace busline
