#pragma once
// Reading scenario scripts: lines into tokens, words into paths. Pure
// functions of the text, so that they can be tested and fuzzed on their own;
// nothing here looks at a scene.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace busline {

enum class TokenKind { Word, String, Int, Float, Bool, None, Vector };

struct ScenarioToken {
    TokenKind kind = TokenKind::Word;
    std::string text;  // as written (a string's text without its quotes)
    Value value;       // the literal; none for words
    bool isLiteral() const { return kind != TokenKind::Word; }
    bool isNumber() const { return kind == TokenKind::Int || kind == TokenKind::Float; }
};

struct ScenarioLine {
    int number = 0;
    std::string source;  // the line as written, for messages
    std::vector<ScenarioToken> tokens;
    const std::string& word(size_t i) const;  // a token's text, or "" past the end
};

struct ScenarioSyntaxError {
    int line = 0;
    std::string reason;
};

struct ScenarioScript {
    std::vector<ScenarioLine> lines;  // comments and blank lines left out
    std::vector<ScenarioSyntaxError> errors;
};

// What a script may hold; a longer file is refused whole and a longer line is
// a malformed line, each with a message naming the limit. The shipped scripts
// are under 7 KiB with lines under 200 characters.
constexpr size_t kMaxScenarioBytes = size_t(1) << 20;
constexpr size_t kMaxScenarioLineBytes = size_t(4) << 10;

// Whether the script holds a check (an `expect` line): a file without one
// proves nothing and fails.
bool hasChecks(const ScenarioScript& script);

// `isExtension(words)` tells whether a line whose first word is no command of
// the contract is still known (registered by a platform piece); `words` is the
// line's first word. Without it, such lines are errors.
ScenarioScript parseScenario(std::string_view text,
                             const std::function<bool(const std::string&)>& isExtension = {});

// Splits one line into tokens; returns the reason when it is malformed.
std::string tokenizeScenarioLine(std::string_view line, std::vector<ScenarioToken>& out);

// ---- paths --------------------------------------------------------------------

struct PathStep {
    enum Kind { Field, Index } kind = Field;
    std::string name;   // Field
    int64_t index = 0;  // Index
};

struct PathExpr {
    enum Root { Type, Object, Tag, Variable } root = Type;
    std::string name;                     // Type, Tag, Variable (without `$`)
    std::vector<std::string> objectPath;  // Object: names from a root
    std::vector<PathStep> steps;
    std::string text;
};

// Returns the reason when `text` is not a path.
std::string parsePath(const std::string& text, PathExpr& out);

bool isComparisonOperator(const std::string& op);

}  // namespace busline
