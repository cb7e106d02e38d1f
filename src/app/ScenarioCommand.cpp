// `busline scenario [--data-dir DIR] [--screenshot FILE.png] FILE...`
//
// Each file runs in a child process of its own, so that everything static the
// game keeps (single instances, remembered menu choices) starts fresh, and a
// crash fails that one file instead of the run. The child reports over a pipe:
// one message per line, `F` for a failure, `L` for a log line, `R` for the end.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/ScenarioParser.h"
#include "app/ScenarioRunner.h"
#include "app/TempFolder.h"
#include "platform/Engine.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/ScenarioHooks.h"
#include "platform/SettingsStore.h"

namespace busline {

namespace {

constexpr size_t kLogTail = 20;
// Shared by the folders runFile creates and the cleanup in runScenarioCommand; if the two
// differed, leftovers would not be found.
constexpr const char* kTempPrefix = "busline-scenario-";

struct Options {
    std::string dataDir;
    std::string screenshot;
    std::vector<std::string> files;
};

// Keeps a payload on one line, because the parent splits the pipe's stream at newlines. A line
// break becomes backslash and n, and a backslash is doubled so that unescape can tell the two
// apart.
std::string escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Reverses escape: backslash and n give a line break, a backslash before another character gives
// that character. A lone backslash at the very end is kept as it is.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[i + 1] == 'n' ? '\n' : s[i + 1];
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Writes one message, such as "R pass" and a newline. write() may take just part of it, so the
// loop goes on from where it stopped. An interrupted call is repeated; on other errors the rest of
// the message is dropped, as the child has no one left to tell.
void send(int fd, char kind, const std::string& payload) {
    std::string msg = std::string(1, kind) + " " + escape(payload) + "\n";
    const char* p = msg.data();
    size_t left = msg.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= size_t(n);
    }
}

// The child's whole life: returns the exit code.
int runChild(const std::string& file, const std::string& dataDir, const Options& opt, int fd) {
    const char* verbose = std::getenv("BUSLINE_SCENARIO_VERBOSE");
    Log::setEcho(verbose && std::strcmp(verbose, "1") == 0);
    Log::clear();
    // From here on log lines travel to the parent, which keeps them even if this process crashes.
    // The sink holds a copy of the descriptor number, so the descriptor must stay open while
    // logging goes on.
    Log::setSink([fd](const LogLine& l) {
        send(fd, 'L', std::string("[") + logLevelName(l.level) + "] " + l.text);
    });
    auto report = [fd](const std::string& failure) { send(fd, 'F', failure); };

    std::string text;
    if (const FileRead read = readBoundedFile(file, kMaxScenarioBytes, text); !read) {
        report(file + ":0: " +
               (read.outcome == FileRead::Refused ? "the scenario file " + read.why
                                                  : "cannot read the scenario file: " + read.why));
        // An end message goes out on this early return too; without it the parent would add that
        // the run ended without a result.
        send(fd, 'R', "fail");
        return 1;
    }

    bool ok = false;
    {
        // The store is declared outside the engine's block, so it outlives the engine and is still
        // there while the engine is torn down.
        SettingsStore store(dataDir);
        SettingsStore::setCurrent(&store);
        // A fixed seed and a fixed frame length make runs repeatable: 60 frames are one second of
        // game time, however long they take to compute.
        Random::seed(1);
        EngineOptions eo;
        eo.headless = true;
        eo.frameSeconds = 1.0 / 60.0;
        eo.dataDir = dataDir;
        {
            Engine engine(eo);
            registerScenarioGlobals();
            // The parser asks isRegisteredScenarioCommand about command names while it checks
            // lines, so registration has to be done by this point.
            const ScenarioScript script = parseScenario(text, isRegisteredScenarioCommand);
            ScenarioRunner runner(engine, file, report);
            ok = runner.run(script);
            // Lines that failed to parse are missing from script.lines. With errors present, the
            // expect line may be among them, and this message would mislead.
            if (script.errors.empty() && !hasChecks(script)) {
                report(file + ":0: the file holds no checks: a scenario needs an expect line");
                ok = false;
            }
            if (!opt.screenshot.empty()) {
                // The handler reports trouble in two ways, by a returned text or by an exception;
                // both end up in err, and an empty err means success.
                if (const ScenarioScreenshotHandler* shot = ScenarioHooks::screenshotHandler()) {
                    std::string err;
                    try {
                        err = (*shot)(opt.screenshot);
                    } catch (const std::exception& e) {
                        err = e.what();
                    }
                    if (!err.empty()) {
                        report(file + ": screenshot " + opt.screenshot + ": " + err);
                        ok = false;
                    }
                } else {
                    report(file + ": screenshots are not available in this build");
                    ok = false;
                }
            }
        }
        // Saved after the engine's block has closed, so that settings written during its teardown
        // are included. The current pointer is cleared before the store it points to is destroyed.
        store.save();
        SettingsStore::setCurrent(nullptr);
    }
    send(fd, 'R', ok ? "pass" : "fail");
    return ok ? 0 : 1;
}

std::string signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "signal " + std::to_string(sig);
    }
}

// Runs one file in a child; prints its failures; returns whether it passed.
bool runFile(const std::string& file, const Options& opt) {
    // With --data-dir the files of a run share that folder one after another; without it each gets
    // a fresh one. The temp pointer lives until this function returns, so the folder outlasts the
    // child that uses it.
    std::string dataDir = opt.dataDir;
    std::unique_ptr<TempFolder> temp;
    if (dataDir.empty()) {
        std::string why;
        temp = TempFolder::create(kTempPrefix, why);
        if (!temp) {
            std::printf("%s: %s\n", file.c_str(), why.c_str());
            return false;
        }
        dataDir = temp->path();
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        std::printf("%s: cannot create a pipe: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    // fork() copies unwritten stdio buffers into the child. Emptying them first keeps text printed
    // so far from coming out twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::printf("%s: cannot fork: %s\n", file.c_str(), std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Starts as a failure, so an exception that skips the assignment below still gives exit
        // code 1.
        int code = 1;
        try {
            code = runChild(file, dataDir, opt, fds[1]);
        } catch (const std::exception& e) {
            send(fds[1], 'F', file + ": the run stopped: " + e.what());
            send(fds[1], 'R', "fail");
        }
        ::close(fds[1]);
        // _exit() neither flushes stdio nor runs exit handlers and static destructors inherited
        // from the parent, so stderr is flushed by hand.
        std::fflush(stderr);
        ::_exit(code);
    }
    ::close(fds[1]);

    std::vector<std::string> failures;
    std::deque<std::string> logTail;
    bool finished = false, passed = false;
    std::string buffer;
    char chunk[65536];
    // Handles one message without its newline: the kind letter, a blank, then the escaped payload
    // from index 2. Failures are printed at once, while log lines are held back until the verdict
    // is known.
    auto consume = [&](const std::string& msg) {
        if (msg.size() < 2) return;
        const std::string payload = unescape(msg.substr(2));
        switch (msg[0]) {
            case 'F':
                failures.push_back(payload);
                std::printf("%s\n", payload.c_str());
                break;
            case 'L':
                logTail.push_back(payload);
                if (logTail.size() > kLogTail) logTail.pop_front();
                break;
            case 'R':
                finished = true;
                passed = payload == "pass";
                break;
        }
    };
    // Reads until end of file, which comes once no process holds the write end; that is why the
    // parent closed its own copy above. Draining the pipe before waitpid() matters as well: a
    // child blocked on a full pipe would not exit.
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, size_t(n));
        size_t nl;
        // A chunk can end in the middle of a message. After "F a\nL b" the first message is
        // consumed and "L b" waits in the buffer for its newline.
        while ((nl = buffer.find('\n')) != std::string::npos) {
            consume(buffer.substr(0, nl));
            buffer.erase(0, nl + 1);
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal overrides a pass already reported, since the child may crash after sending its
    // result.
    if (WIFSIGNALED(status)) {
        std::printf("%s: crashed (%s)\n", file.c_str(), signalName(WTERMSIG(status)).c_str());
        passed = false;
    } else if (!finished) {
        std::printf("%s: the run ended without a result (exit code %d)\n", file.c_str(),
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        passed = false;
    } else if (passed && failures.empty() && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        passed = false;
    }
    // The log tail is context for a failure and is left out when the file passed.
    if (!passed && !logTail.empty()) {
        std::printf("%s: the last %zu log line(s):\n", file.c_str(), logTail.size());
        for (const std::string& l : logTail) std::printf("    %s\n", l.c_str());
    }
    std::fflush(stdout);
    return passed;
}

void usage() {
    std::puts("usage: busline scenario [--data-dir DIR] [--screenshot FILE.png] FILE...");
}

}  // namespace

// Returns 0 when every file passed or help was asked for, 1 when a file failed, 2 for wrong usage.
// Options may stand before, between or after files, and apply to the whole run.
int runScenarioCommand(const std::vector<std::string>& args) {
    Options opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--data-dir" || a == "--screenshot") {
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash.
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "busline scenario: %s needs a value\n", a.c_str());
                usage();
                return 2;
            }
            (a == "--data-dir" ? opt.dataDir : opt.screenshot) = args[++i];
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "busline scenario: unknown option %s\n", a.c_str());
            usage();
            return 2;
        } else {
            opt.files.push_back(a);
        }
    }
    if (opt.files.empty()) {
        usage();
        return 2;
    }
    // A child that dies must not take the runner with it through a broken pipe.
    std::signal(SIGPIPE, SIG_IGN);
    // What a killed runner left behind: fresh installs nobody uses any more.
    TempFolder::removeAbandoned(kTempPrefix);
    int passed = 0, failed = 0;
    // Files run one after another, because runFile waits for its child. The conditional picks
    // which counter to raise.
    for (const std::string& f : opt.files) (runFile(f, opt) ? passed : failed)++;
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace busline
