/*
 * Turns command-line text into numbers, giving back an empty string on success or a complaint
 * ready to print. Whole numbers and sizes share one strict reader, while seconds go through strtod
 * behind a character filter. Outputs are written only once the checks have passed, so a refused
 * argument leaves the caller's variable as it was.
 */
#include "app/Arguments.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace busline {

namespace {

// from_chars reads no sign but '-', no blanks and no locale, and reports
// overflow instead of wrapping.
bool wholeNumber(std::string_view s, int64_t& out) {
    if (s.empty() || s[0] == '+') return false;
    // Reading must stop exactly at the end of the text: "60s" stops after 60 and is refused.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string parseWholeArgument(const std::string& option, const std::string& text, int64_t min,
                               int64_t max, int64_t& out) {
    int64_t n = 0;
    if (!wholeNumber(text, n) || n < min || n > max)
        return option + " wants a whole number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", got " + (text.empty() ? "nothing" : text);
    out = n;
    return {};
}

std::string parseSecondsArgument(const std::string& option, const std::string& text, double max,
                                 double& out) {
    // strtod also takes "nan", "inf" and hexadecimal: only plain decimals pass.
    bool plain = !text.empty();
    for (const char c : text)
        plain = plain && ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-');
    char* end = nullptr;
    const double d = plain ? std::strtod(text.c_str(), &end) : 0.0;
    // `end` is still null when the filter refused the text, so `plain` is tested first. "1.5.2"
    // passes the filter but stops at the second dot, and "1e999" becomes infinite; both are
    // refused.
    if (!plain || *end != '\0' || !std::isfinite(d) || d < 0 || d > max) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", max);
        return option + " wants a number of seconds from 0 to " + limit + ", got " +
               (text.empty() ? "nothing" : text);
    }
    out = d;
    return {};
}

std::string parseSizeArgument(const std::string& option, const std::string& text, int max,
                              int& width, int& height) {
    const size_t x = text.find('x');
    int64_t w = 0, h = 0;
    // "640x480x2" is split at the first x, which leaves "480x2" for the height, and that is
    // refused.
    if (x == std::string::npos || !wholeNumber(std::string_view(text).substr(0, x), w) ||
        !wholeNumber(std::string_view(text).substr(x + 1), h) || w < 1 || h < 1 || w > max ||
        h > max)
        return option + " wants WxH with each side from 1 to " + std::to_string(max) + ", got " +
               (text.empty() ? "nothing" : text);
    width = int(w);
    height = int(h);
    return {};
}

}  // namespace busline
