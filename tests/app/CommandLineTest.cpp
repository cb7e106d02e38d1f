// The game binary's command line: numbers read strictly, screenshots whose
// failed writes are reported, and temporary folders that are the game's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/TempFolder.h"

namespace busline {
namespace {

namespace fs = std::filesystem;

struct GameRun {
    int exitCode = -1;
    std::string output;
};

// Runs the game binary with `args`; `inChild` runs in the new process just
// before the binary replaces it (its pid is the binary's).
GameRun runGame(const std::vector<std::string>& args, const std::function<void()>& inChild = {}) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // The GL driver's own allocations would otherwise end a sanitized run
        // with a leak report.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(BUSLINE_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BUSLINE_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    GameRun r;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/busline-cli-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    bool headlessGl(const GameRun& r) const {
        return r.output.find("no headless OpenGL") == std::string::npos;
    }
    // Names in `dir` that start with `prefix`.
    static std::vector<std::string> entries(const fs::path& dir, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
    fs::path dir_;
};

// atoi, atof and sscanf("%d") took "abc" for 0, "nan" for a run of no time,
// and overflowed on long numbers.
TEST_F(CommandLineTest, NumbersAreReadStrictlyAndRefusedWithAMessage) {
    const std::string data = (dir_ / "data").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--seconds", "abc"}, "--seconds wants a number of seconds from 0 to"},
        {{"--headless", "--seconds", "nan"}, "--seconds wants a number of seconds"},
        {{"--headless", "--seconds", "inf"}, "--seconds wants a number of seconds"},
        {{"--headless", "--seconds", "-1"}, "--seconds wants a number of seconds"},
        {{"--headless", "--seconds", "1s"}, "got 1s"},
        {{"--headless", "--missions", "3x"}, "--missions wants a whole number from 0 to 1000000"},
        {{"--headless", "--missions", "99999999999999999999"}, "--missions wants a whole number"},
        {{"--headless", "--missions", "+2"}, "--missions wants a whole number"},
        {{"screenshot", "--scene", "MainMenu", "--frames", "1e3"},
         "--frames wants a whole number from 0 to 1000000, got 1e3"},
        {{"screenshot", "--scene", "MainMenu", "--frames", "-1"}, "--frames wants"},
        {{"screenshot", "--scene", "MainMenu", "--size", "640x480x"},
         "--size wants WxH with each side from 1 to 8192, got 640x480x"},
        {{"screenshot", "--scene", "MainMenu", "--size", "4294967936x480"}, "--size wants WxH"},
        {{"screenshot", "--scene", "MainMenu", "--size", " 64x48"}, "--size wants WxH"},
        {{"screenshot", "--scene", "MainMenu", "--size", "0x48"}, "--size wants WxH"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "--headless") args.insert(args.end(), {"--data-dir", data});
        const GameRun r = runGame(args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    const GameRun ok = runGame({"--headless", "--seconds", "0.5", "--data-dir", data});
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
}

// The PNG was written through stdio without a check: a full disk left a
// truncated file and the message "Screenshot written", exit 0.
TEST_F(CommandLineTest, AScreenshotThatCannotBeWrittenWholeFailsAndLeavesNoFile) {
    const std::string out = (dir_ / "shot.png").string();
    struct Case {
        const char* what;
        std::string path;
        rlim_t fileSizeLimit;  // 0: none
        std::string reason;
    };
    const Case cases[] = {
        {"a full disk", "/dev/full", 0, "No space left on device"},
        {"a file-size limit", out, 4096, "File too large"},
        {"a missing folder", (dir_ / "nowhere" / "shot.png").string(), 0, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GameRun r =
            runGame({"screenshot", "--scene", "MainMenu", "--frames", "2", "--size", "320x180",
                     "--data-dir", (dir_ / "data").string(), "--out", c.path},
                    [&] {
                        if (c.fileSizeLimit == 0) return;
                        ::signal(SIGXFSZ, SIG_IGN);
                        const rlimit l{c.fileSizeLimit, c.fileSizeLimit};
                        ::setrlimit(RLIMIT_FSIZE, &l);
                    });
        if (!headlessGl(r)) GTEST_SKIP() << "no headless OpenGL here";
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("cannot write " + c.path + ": " + c.reason), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Screenshot written"), std::string::npos) << r.output;
        if (c.path == out) {
            EXPECT_FALSE(fs::exists(out)) << "no truncated file is left";
        }
    }
    // A script's screenshot likewise fails its file.
    const std::string script = (dir_ / "shot.scenario").string();
    std::ofstream(script) << "scene 0\nscreenshot /dev/full\nexpect scene.index == 0\n";
    const GameRun scripted = runGame({"scenario", script});
    EXPECT_EQ(scripted.exitCode, 1) << scripted.output;
    EXPECT_NE(scripted.output.find("screenshot /dev/full: cannot write /dev/full: No space left"),
              std::string::npos)
        << scripted.output;

    const GameRun ok = runGame({"screenshot", "--scene", "MainMenu", "--frames", "2", "--size",
                                "320x180", "--data-dir", (dir_ / "data").string(), "--out", out});
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_GT(fs::file_size(out), 1000u);
}

// A scene file named on the command line that was not there was looked up as
// a scene name, and the run said only "not loaded".
TEST_F(CommandLineTest, AScreenshotOfASceneThatDoesNotLoadFailsSayingWhy) {
    fs::create_directories(dir_ / "folder.json");
    struct Case {
        std::string scene, message;
    };
    const Case cases[] = {
        {(dir_ / "missing.json").string(),
         (dir_ / "missing.json").string() + ": cannot read the scene file"},
        {(dir_ / "scenes" / "Menu").string(), "cannot read the scene file"},
        {(dir_ / "folder.json").string(), "the scene file is a folder, not a regular file"},
        {"NoSuchScene",
         "Scene 'NoSuchScene' couldn't be loaded because it is not in the build list"},
    };
    const fs::path out = dir_ / "shot.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const GameRun r =
            runGame({"screenshot", "--scene", c.scene, "--frames", "1", "--size", "64x36",
                     "--data-dir", (dir_ / "data").string(), "--out", out.string()});
        if (!headlessGl(r)) GTEST_SKIP() << "no headless OpenGL here";
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("busline screenshot: scene " + c.scene + ": "), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Without --data-dir the store went to /tmp/busline-shot-PID: a folder made
// there in advance was adopted, a planted link was followed to write the
// store somewhere else, and the folder's contents were deleted afterwards.
TEST_F(CommandLineTest, AScreenshotsThrowAwayStoreIsInAFolderOfItsOwn) {
    const fs::path victim = dir_ / "victim.db";
    std::ofstream(victim) << "not a database";
    const fs::path planted = dir_ / "planted";
    const GameRun r = runGame({"screenshot", "--scene", "MainMenu", "--frames", "1", "--size",
                               "64x36", "--out", (dir_ / "s.png").string()},
                              [&] {
                                  // What the old name would be, prepared by someone else.
                                  const fs::path guess =
                                      planted / ("busline-shot-" + std::to_string(::getpid()));
                                  fs::create_directories(guess);
                                  fs::create_symlink(victim, guess / "settings.db");
                                  std::ofstream(guess / "theirs.txt") << "keep me";
                                  ::setenv("TMPDIR", planted.c_str(), 1);
                              });
    if (!headlessGl(r)) GTEST_SKIP() << "no headless OpenGL here";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(victim);
    const std::string victimText((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(victimText, "not a database") << "the link was not followed";
    const std::vector<std::string> left = entries(planted, "busline-shot-");
    ASSERT_EQ(left.size(), 1u) << "the game's own folder is gone, the planted one stays";
    EXPECT_TRUE(fs::is_symlink(planted / left[0] / "settings.db"));
    EXPECT_TRUE(fs::exists(planted / left[0] / "theirs.txt"));
}

// A killed scenario runner left its fresh installs behind in /tmp for ever.
TEST_F(CommandLineTest, AKilledRunnersFoldersAreRemovedAtTheNextStartAndNothingElse) {
    const fs::path tmp = dir_ / "tmp";
    fs::create_directories(tmp);
    const std::string slow = (dir_ / "slow.scenario").string();
    std::ofstream(slow) << "scene empty\nwait 100000\nexpect scene == \"none\"\n";
    const std::string quick = (dir_ / "quick.scenario").string();
    std::ofstream(quick) << "scene empty\nexpect scene.index == -1\n";

    // A runner killed while it runs a file: its child too, as a kill of the
    // process group does.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t runner = ::fork();
    if (runner == 0) {
        ::setpgid(0, 0);
        ::dup2(fds[1], 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::execl(BUSLINE_BINARY, BUSLINE_BINARY, "scenario", slow.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (entries(tmp, "busline-scenario-").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(-runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);
    ::close(fds[0]);
    const std::vector<std::string> abandoned = entries(tmp, "busline-scenario-");
    ASSERT_EQ(abandoned.size(), 1u);

    // Beside it: a folder of that name without the marker, one whose marker is
    // held (a run in progress), and a link to a folder with a marker.
    fs::create_directories(tmp / "busline-scenario-nomark");
    std::ofstream(tmp / "busline-scenario-nomark" / "x") << "x";
    fs::create_directories(tmp / "busline-scenario-in-use");
    const int held = ::open((tmp / "busline-scenario-in-use" / TempFolder::kMarker).c_str(),
                            O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / TempFolder::kMarker) << "";
    std::ofstream(dir_ / "elsewhere" / "precious") << "x";
    fs::create_directory_symlink(dir_ / "elsewhere", tmp / "busline-scenario-linked");
    // A link inside the abandoned folder must go, not what it points at.
    fs::create_symlink(dir_ / "elsewhere", tmp / abandoned[0] / "link");

    const GameRun r = runGame({"scenario", quick}, [&] { ::setenv("TMPDIR", tmp.c_str(), 1); });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(tmp / abandoned[0]));
    EXPECT_TRUE(fs::exists(tmp / "busline-scenario-nomark" / "x"));
    EXPECT_TRUE(fs::exists(tmp / "busline-scenario-in-use" / TempFolder::kMarker));
    EXPECT_TRUE(fs::is_symlink(tmp / "busline-scenario-linked"));
    EXPECT_TRUE(fs::exists(dir_ / "elsewhere" / "precious"));
    EXPECT_EQ(entries(tmp, "busline-scenario-").size(), 3u) << "the quick run cleaned up its own";
    ::close(held);
}

}  // namespace
}  // namespace busline
