#pragma once
// Numbers from the command line, read strictly: the whole argument must be the
// number, within its range, or the option is refused with a message that
// says what it wants.
#include <cstdint>
#include <string>

namespace busline {

// A whole number from `min` to `max`. Returns "" or the complaint, e.g.
// "--frames wants a whole number from 0 to 1000000, got 12abc".
std::string parseWholeArgument(const std::string& option, const std::string& text, int64_t min,
                               int64_t max, int64_t& out);

// A finite number of seconds from 0 to `max`: "1.5", "90", "2e3".
std::string parseSecondsArgument(const std::string& option, const std::string& text, double max,
                                 double& out);

// "WxH" with each side a whole number from 1 to `max`.
std::string parseSizeArgument(const std::string& option, const std::string& text, int max,
                              int& width, int& height);

}  // namespace busline
