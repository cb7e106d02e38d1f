// The soak report of a long headless run: it must fail, and say why, when the
// missions stop coming, whatever else the run does.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct GameRun {
    int exitCode = -1;
    std::string output;
};

GameRun runGame(const std::string& args) {
    GameRun r;
    const std::string cmd = std::string(BUSLINE_BINARY) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(SoakReportTest, TenMinutesWithoutAMissionFails) {
    // Nobody at the wheel: the game sits in its menu, and the run is stopped
    // as soon as ten minutes have passed without a mission.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("busline-soak-report-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const GameRun r = runGame("--headless --seconds 900 --soak-report --data-dir " + dir.string());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("soak report: 600 s of game time"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("soak FAILED: no mission completed in the first 600 s of game time"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("soak passed"), std::string::npos) << r.output;
}

}  // namespace
