/*
 * Builds the ordered list of data folders, locating the running program through /proc when the
 * caller gives no path.
 */
#include "platform/DataFiles.h"

#include "platform/BuildSettings.h"

namespace busline {

namespace fs = std::filesystem;

std::vector<fs::path> dataRoots(const fs::path& program) {
    std::error_code ec;
    if (!program.empty()) {
        const fs::path installed =
            (program.parent_path() / build::dataDirFromProgram).lexically_normal();
        // The error_code overload makes a failed lookup count as "not installed" instead of
        // throwing.
        if (fs::is_directory(installed, ec)) return {installed};
    }
    // This entry is unconditional, so the result is never empty; findScenesDir() relies on that
    // when it calls roots.back().
    std::vector<fs::path> roots = {fs::current_path(ec)};
    if (!program.empty()) {
        roots.push_back(program.parent_path());
        roots.push_back(program.parent_path().parent_path());
    }
#ifdef BUSLINE_SOURCE_DIR
    roots.push_back(BUSLINE_SOURCE_DIR);
#endif
    return roots;
}

std::vector<fs::path> dataRoots() {
    std::error_code ec;
    // Absent where there is no /proc (the browser): the working folder serves.
    return dataRoots(fs::read_symlink("/proc/self/exe", ec));
}

}  // namespace busline
