#pragma once
// Facts about the machine, and what the game asks of the application.
#include <string>
#include <vector>

namespace busline {

struct Device {
    // System memory in MB, from the OS unless overridden (scripts: `device memory`).
    static int systemMemoryMB();
    static void overrideSystemMemoryMB(int mb);  // < 0 clears the override
};

enum class ScreenSleep { Never = 0, System = 1 };

struct Application {
    static int targetFrameRate();  // -1: the display's rate
    static void setTargetFrameRate(int fps);
    static ScreenSleep screenSleep();
    static void setScreenSleep(ScreenSleep s);
    // Opens an http or https address with the system opener (an argument vector,
    // never a shell). Other addresses are refused with a log line. Headless and
    // in scripts the address is only recorded.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& openedUrls();
    static void Quit();
    static bool quitRequested();
    // Headless runs never start a browser.
    static void setRecordOnly(bool recordOnly);
};

}  // namespace busline
