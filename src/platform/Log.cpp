/*
 * Routes each line to a bounded buffer, stderr and an optional sink, all held in one process-wide
 * state. Line numbers keep rising through trimming and clearing, so a reader's saved position
 * stays meaningful.
 */
#include "platform/Log.h"

#include <cstdio>

namespace busline {
namespace {
struct LogState {
    std::vector<LogLine> lines;
    uint64_t first = 0;
    bool echo = true;
    std::function<void(const LogLine&)> sink;
    int silenced = 0;
    // Indexed by LogLevel, Debug 0 to Error 3. These totals are never reset; each Silence
    // subtracts its own starting snapshot.
    int dropped[4] = {0, 0, 0, 0};
};
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    // A count rather than a flag, so nested silences work: output resumes when the last one ends.
    if (s.silenced > 0) {
        ++s.dropped[int(level)];
        return;
    }
    if (s.lines.size() >= Log::kKeptLines) {
        // Drop the older half at once, so trimming costs nothing per line.
        const size_t drop = Log::kKeptLines / 2;
        s.lines.erase(s.lines.begin(), s.lines.begin() + long(drop));
        // The 20001st line drops the first 10000, so lines()[0] then has number 10000.
        s.first += drop;
    }
    s.lines.push_back({level, std::string(text)});
    if (s.echo)
        std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), int(text.size()), text.data());
    if (s.sink) s.sink(s.lines.back());
}

const std::vector<LogLine>& Log::lines() {
    return state().lines;
}
uint64_t Log::firstLineNumber() {
    return state().first;
}
void Log::clear() {
    // Must come before the clear, while the number of discarded lines is still known.
    state().first += state().lines.size();
    state().lines.clear();
}
void Log::setEcho(bool echo) {
    state().echo = echo;
}
void Log::setSink(std::function<void(const LogLine&)> sink) {
    state().sink = std::move(sink);
}

Log::Silence::Silence() {
    auto& s = state();
    ++s.silenced;
    for (int i = 0; i < 4; ++i) before_[i] = s.dropped[i];
}
Log::Silence::~Silence() {
    --state().silenced;
}
int Log::Silence::dropped(LogLevel level) const {
    return state().dropped[int(level)] - before_[int(level)];
}

}  // namespace busline
