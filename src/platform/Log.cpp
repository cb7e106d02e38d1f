#include "platform/Log.h"

#include <cstdio>

namespace busline {
namespace {
struct LogState {
    std::vector<LogLine> lines;
    bool echo = true;
    std::function<void(const LogLine&)> sink;
};
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    s.lines.push_back({level, std::string(text)});
    if (s.echo) std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), int(text.size()), text.data());
    if (s.sink) s.sink(s.lines.back());
}

const std::vector<LogLine>& Log::lines() { return state().lines; }
void Log::clear() { state().lines.clear(); }
void Log::setEcho(bool echo) { state().echo = echo; }
void Log::setSink(std::function<void(const LogLine&)> sink) { state().sink = std::move(sink); }

}  // namespace busline
