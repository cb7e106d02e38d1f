#pragma once
// Where the game reads its data (scenes/, assets/) from, best first. An
// installed game reads only the copy installed with it (<prefix>/share/busline
// beside <prefix>/bin/busline), so it never depends on a source tree or on
// the folder it was started in. Anywhere else (a build tree) it reads the
// working folder, the program's folder and its parent, then the sources.
#include <filesystem>
#include <vector>

namespace busline {

std::vector<std::filesystem::path> dataRoots();
// The same for a program at `program` (empty when it cannot be told).
std::vector<std::filesystem::path> dataRoots(const std::filesystem::path& program);

}  // namespace busline
