// The settings store on the frame's path: set must only touch memory; save
// of one changed key is one durable commit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Log.h"
#include "platform/SettingsStore.h"

namespace {
namespace fs = std::filesystem;

// A store in a fresh folder beside the usual temporary files, removed afterwards.
struct TempStore {
    TempStore() {
        std::string pattern = (fs::temp_directory_path() / "busline-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? pattern : "busline-bench";
        store = std::make_unique<busline::SettingsStore>(dir);
        for (int i = 0; i < 50; ++i) store->setInt("key" + std::to_string(i), i);
        store->setInt("TotalCash", 0);
        store->save();
    }
    ~TempStore() {
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    std::unique_ptr<busline::SettingsStore> store;
};

void BM_SetInt(benchmark::State& state) {
    busline::Log::setEcho(false);
    TempStore temp;
    const std::string key = "TotalCash";
    int cash = 0;
    for (auto _ : state) temp.store->setInt(key, ++cash);
    benchmark::DoNotOptimize(temp.store->getInt(key));
}
BENCHMARK(BM_SetInt);

void BM_GetInt(benchmark::State& state) {
    busline::Log::setEcho(false);
    TempStore temp;
    const std::string key = "TotalCash";
    for (auto _ : state) benchmark::DoNotOptimize(temp.store->getInt(key));
}
BENCHMARK(BM_GetInt);

void BM_SetString(benchmark::State& state) {
    busline::Log::setEcho(false);
    TempStore temp;
    const std::string key = "PlayerName";
    const std::string names[2] = {"Ana", "Bo"};
    int i = 0;
    for (auto _ : state) temp.store->setString(key, names[++i & 1]);
}
BENCHMARK(BM_SetString);

// One changed key made durable: a WAL commit with a full sync.
void BM_SaveOneKey(benchmark::State& state) {
    busline::Log::setEcho(false);
    TempStore temp;
    int cash = 0;
    for (auto _ : state) {
        temp.store->setInt("TotalCash", ++cash);
        temp.store->save();
    }
    if (!temp.store->healthy()) state.SkipWithError("the store could not write");
}
BENCHMARK(BM_SaveOneKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
