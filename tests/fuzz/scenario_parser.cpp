// Any bytes as a scenario script: the parser reports malformed lines with
// their number and never crashes; every path it accepts parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ScenarioParser.h"

using namespace busline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ScenarioScript script = parseScenario(text);
    int lines = 1;
    for (char c : text) lines += c == '\n';
    for (const ScenarioSyntaxError& e : script.errors)
        if (e.line < 1 || e.line > lines || e.reason.empty()) std::abort();
    for (const ScenarioLine& l : script.lines) {
        if (l.tokens.empty() || l.number < 1 || l.number > lines) std::abort();
        for (const ScenarioToken& t : l.tokens) {
            PathExpr p;
            if (t.kind == TokenKind::Word && parsePath(t.text, p).empty()) {
                PathExpr again;
                if (!parsePath(p.text, again).empty() || again.steps.size() != p.steps.size())
                    std::abort();
            }
        }
    }
    return 0;
}
