#include "platform/device/Device.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In the browser the page opens the address in a new tab. The address reaches
// it as a string, never as script text.
// clang-format off
EM_JS(void, openInBrowser, (const char* url), {
    if (typeof window == "object") window.open(UTF8ToString(url), "_blank", "noopener");
});

// The device's memory as the browser tells it (in GB, rounded down to a power
// of two and capped at 8 by Chromium), or 0 where it keeps it to itself.
EM_JS(int, browserMemoryMB, (), {
    var gb = typeof navigator == "object" ? Number(navigator.deviceMemory) : 0;
    return gb > 0 ? Math.round(gb * 1024) : 0;
});
// clang-format on
#endif

extern char** environ;

namespace busline {

namespace {
#ifdef __EMSCRIPTEN__
constexpr int kUntoldBrowserMemoryMB = 4096;
#endif
int gMemoryOverride = -1;
int gTargetFrameRate = -1;
ScreenSleep gScreenSleep = ScreenSleep::System;
bool gRecordOnly = true;
bool gQuit = false;
std::vector<std::string> gOpened;
std::vector<pid_t> gOpeners;

// Shows a refused address safely in the log: control bytes as \xNN.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    if (out.size() > 200) out = out.substr(0, 200) + "...";
    return out;
}

#ifdef __EMSCRIPTEN__
void startOpener(const std::string& url) {
    openInBrowser(url.c_str());
}
#else
void reapOpeners() {
    std::erase_if(gOpeners, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

void startOpener(const std::string& url) {
    reapOpeners();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string opener = "xdg-open";
    std::string address = url;
    char* argv[] = {opener.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Log::error("OpenURL: could not start xdg-open: " + std::string(std::strerror(rc)));
    else
        gOpeners.push_back(pid);
}
#endif
}  // namespace

int Device::osMemoryMB() {
#ifdef __EMSCRIPTEN__
    // The C library's figure is the page's own heap limit (2 GB), which would
    // take every computer for the smallest phone and draw it without shadows.
    // A browser that does not tell is taken for a mid-range device.
    const int told = browserMemoryMB();
    return told > 0 ? told : kUntoldBrowserMemoryMB;
#else
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long kb = 0;
    std::string unit;
    while (in >> key >> kb >> unit)
        if (key == "MemTotal:") return int(kb / 1024);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) return int((long long)pages * pageSize / (1024 * 1024));
    return 0;
#endif
}

int Device::systemMemoryMB() {
    return gMemoryOverride >= 0 ? gMemoryOverride : osMemoryMB();
}
void Device::overrideSystemMemoryMB(int mb) {
    gMemoryOverride = mb < 0 ? -1 : mb;
}
bool Device::memoryOverridden() {
    return gMemoryOverride >= 0;
}

int Application::targetFrameRate() {
    return gTargetFrameRate;
}
void Application::setTargetFrameRate(int fps) {
    gTargetFrameRate = fps <= 0 ? -1 : fps;
}
ScreenSleep Application::screenSleep() {
    return gScreenSleep;
}
void Application::setScreenSleep(ScreenSleep s) {
    gScreenSleep = s;
}

std::string Application::urlProblem(const std::string& url) {
    if (url.empty()) return "the address is empty";
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return "the address holds a control character";
        if (c == ' ') return "the address holds a blank";
        if (c >= 0x80) return "the address holds a character that is not percent-encoded";
    }
    std::string lower;
    for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    size_t rest = 0;
    if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else
        return "only http and https addresses are opened";
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
        return "the address names no host";
    return {};
}

void Application::OpenURL(const std::string& url) {
    if (std::string why = urlProblem(url); !why.empty()) {
        Log::warning("OpenURL refused (" + why + "): " + printable(url));
        return;
    }
    gOpened.push_back(url);
    Log::info("OpenURL: " + url);
    if (gRecordOnly) return;
    startOpener(url);
}

const std::vector<std::string>& Application::openedUrls() {
    return gOpened;
}

void Application::Quit() {
    gQuit = true;
    Log::info("Application quit requested");
    if (Engine::exists()) Engine::current().requestQuit();
}

bool Application::quitRequested() {
    return gQuit;
}
void Application::setRecordOnly(bool recordOnly) {
    gRecordOnly = recordOnly;
}
bool Application::recordOnly() {
    return gRecordOnly;
}

void Application::reset() {
    gOpened.clear();
    gQuit = false;
    gTargetFrameRate = -1;
    gScreenSleep = ScreenSleep::System;
}

namespace {
bool gFullscreenToggle = false;
}  // namespace

void Application::ToggleFullscreen() {
    gFullscreenToggle = !gFullscreenToggle;
}

bool Application::takeFullscreenToggle() {
    const bool t = gFullscreenToggle;
    gFullscreenToggle = false;
    return t;
}

}  // namespace busline
