#pragma once
// Facts about the machine, and what the game asks of the application.
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace busline {

struct Device {
    // System memory in MB, from the OS unless overridden (scripts: `device memory`).
    static int systemMemoryMB();
    static void overrideSystemMemoryMB(int mb);  // < 0 clears the override
    static bool memoryOverridden();
    // What the OS reports, ignoring any override; 0 when it cannot be read.
    static int osMemoryMB();
};

enum class ScreenSleep { Never = 0, System = 1 };

struct Application {
    static int targetFrameRate();  // -1: the display's rate
    static void setTargetFrameRate(int fps);
    static ScreenSleep screenSleep();
    static void setScreenSleep(ScreenSleep s);
    // Opens an http or https address with the system opener (an argument vector,
    // never a shell). Other addresses, and any with blanks or control
    // characters, are refused with a log line. Headless and in scripts the
    // address is only recorded.
    static void OpenURL(const std::string& url);
    // Why an address would be refused; empty when it is acceptable.
    static std::string urlProblem(const std::string& url);
    // Every address accepted since the process started (or since reset()).
    static const std::vector<std::string>& openedUrls();
    static void Quit();
    // The game's fullscreen button; the window carries the toggle out (and
    // nothing happens headless).
    static void ToggleFullscreen();
    static bool takeFullscreenToggle();
    static bool quitRequested();
    // Headless runs never start a browser. On by default; the windowed game
    // turns it off.
    static void setRecordOnly(bool recordOnly);
    static bool recordOnly();
    // Back to a fresh launch: no URLs, no quit, default rate and sleep.
    static void reset();
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::ScreenSleep, "Never", "System");
