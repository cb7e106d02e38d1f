// What scenario scripts can do with the device and the application:
//   device memory MB          the system memory reported from now on
//   expect urls "A; B"        addresses opened since the previous `expect urls`
//   expect quit               the application asked to quit
// and the globals app.targetFrameRate and app.screenSleep ("Never"/"System").
#include "platform/Engine.h"
#include "platform/ScenarioHooks.h"
#include "platform/device/Device.h"

namespace busline {

namespace {

size_t gUrlCursor = 0;

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<std::string> splitCalls(const std::string& text) {
    std::vector<std::string> out;
    if (trimmed(text).empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t semi = text.find(';', start);
        out.push_back(trimmed(
            text.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
    return out;
}

// Headless runs are a pure function of their inputs: the machine's memory is
// not one of them, so they report the memory scripts start from.
class DeviceDefaults : public EngineSystem {
public:
    static constexpr int kHeadlessMemoryMB = 8192;
    DeviceDefaults() {
        if (Engine::exists() && Engine::current().options().headless) {
            Application::setRecordOnly(true);
            // An override set before the engine (a test, an earlier `device memory`) stands.
            if (!Device::memoryOverridden()) Device::overrideSystemMemoryMB(kHeadlessMemoryMB);
        }
    }
};
BUSLINE_ENGINE_SYSTEM(DeviceDefaults);

[[maybe_unused]] const bool registered = [] {
    ScenarioHooks::addCommand("device memory", [](const ScenarioCall& call) -> std::string {
        int64_t mb = -1;
        if (call.args.size() != 1 || call.args[0].value.kind() != ValueKind::Int ||
            !call.args[0].value.toInt(mb))
            return "usage: device memory MB";
        if (mb < 0 || mb > INT32_MAX)
            return "device memory: " + call.args[0].text + " MB is out of range";
        Device::overrideSystemMemoryMB(int(mb));
        return {};
    });
    ScenarioHooks::addCommand("expect urls", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1) return "usage: expect urls \"A; B\"";
        const auto& all = Application::openedUrls();
        const size_t from = std::min(gUrlCursor, all.size());
        gUrlCursor = all.size();
        const std::vector<std::string> got(all.begin() + std::ptrdiff_t(from), all.end());
        if (splitCalls(call.args[0].text) == got) return {};
        return "\"" + joined(got) + "\"";
    });
    ScenarioHooks::addCommand("expect quit", [](const ScenarioCall& call) -> std::string {
        if (!call.args.empty()) return "usage: expect quit";
        const bool quit =
            Application::quitRequested() || (Engine::exists() && Engine::current().quitRequested());
        return quit ? "" : "no quit request";
    });
    ScenarioHooks::addGlobal(
        "app.targetFrameRate", [] { return Value(int64_t(Application::targetFrameRate())); },
        [](const Value& v) -> std::string {
            int fps = 0;
            if (std::string err = FieldTraits<int>::from(v, fps); !err.empty()) return err;
            Application::setTargetFrameRate(fps);
            return {};
        });
    ScenarioHooks::addGlobal(
        "app.screenSleep", [] { return FieldTraits<ScreenSleep>::to(Application::screenSleep()); },
        [](const Value& v) -> std::string {
            ScreenSleep s = ScreenSleep::System;
            if (std::string err = FieldTraits<ScreenSleep>::from(v, s); !err.empty()) return err;
            Application::setScreenSleep(s);
            return {};
        });
    return true;
}();

}  // namespace

}  // namespace busline
