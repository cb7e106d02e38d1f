#pragma once
// The game's log: plain text lines with a level, written to stderr and kept in a
// capture buffer that scenario checks and tests read.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace busline {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void debug(std::string_view text) { write(LogLevel::Debug, text); }
    static void info(std::string_view text) { write(LogLevel::Info, text); }
    static void warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void error(std::string_view text) { write(LogLevel::Error, text); }
    static void write(LogLevel level, std::string_view text);

    // The lines kept: the most recent ones (at most kKeptLines, so a long
    // session's memory stays flat), since the process started or clear().
    static const std::vector<LogLine>& lines();
    // How many lines were written before lines()[0]: readers that keep a
    // position in the log count from the first line ever written.
    static uint64_t firstLineNumber();
    static constexpr size_t kKeptLines = 20000;
    static void clear();
    // Lines are echoed to stderr unless muted (benchmarks mute them).
    static void setEcho(bool echo);
    // Extra listeners, e.g. the developer overlay's console.
    static void setSink(std::function<void(const LogLine&)> sink);

    // While one lives, lines are counted and dropped: a world run only to
    // measure something (a timetable trial) must not speak in the game's log.
    class Silence {
    public:
        Silence();
        ~Silence();
        Silence(const Silence&) = delete;
        Silence& operator=(const Silence&) = delete;
        // Lines dropped since this one began, by level.
        int dropped(LogLevel level) const;

    private:
        int before_[4];
    };
};

const char* logLevelName(LogLevel level);

}  // namespace busline
