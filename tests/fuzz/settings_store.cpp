// Any bytes as the settings file the game finds at start: the store opens it
// (or moves it aside byte for byte, and starts a new one), never crashes, and a
// store that says it is healthy keeps what it saves.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Log.h"
#include "platform/SettingsStore.h"

using namespace busline;
namespace fs = std::filesystem;

namespace {

// A folder of our own, in memory where the machine offers it: the store syncs
// every commit, and a disk would make each run a thousand times slower.
const std::string& folder() {
    // Kept to the very end of the process, for the removal at exit.
    static const std::string* dir = [] {
        Log::setEcho(false);
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "busline-fuzz-store-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*dir, ec);
        });
        return new std::string(pattern);
    }();
    return *dir;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = folder();
    for (const auto& item : fs::directory_iterator(dir)) fs::remove_all(item.path());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(fs::path(dir) / "settings.db", std::ios::binary) << bytes;

    Log::clear();
    bool healthy = false;
    {
        SettingsStore store(dir);
        healthy = store.healthy();
        (void)store.getInt("TotalCash");
        (void)store.getString("PlayerName");
        store.setInt("TotalCash", 4242);
        store.setString("PlayerName", "Fuzz");
        store.save();
        if (store.getInt("TotalCash") != 4242 || store.getString("PlayerName") != "Fuzz")
            std::abort();
        healthy = healthy && store.healthy();
    }
    // A file moved aside is the one the game found, unchanged.
    for (const auto& item : fs::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with("settings.db.damaged-") && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos && readAll(item.path()) != bytes)
            std::abort();
    }
    if (healthy) {
        SettingsStore reopened(dir);
        if (!reopened.healthy() || reopened.getInt("TotalCash") != 4242 ||
            reopened.getString("PlayerName") != "Fuzz")
            std::abort();
    }
    return 0;
}
