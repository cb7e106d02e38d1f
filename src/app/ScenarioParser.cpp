/*
 * Turns scenario text into checked lines and a list of errors with line numbers, without running
 * anything. parseScenario cuts the text into lines, tokenizeScenarioLine splits a line into typed
 * tokens, and checkLine tests their number and kinds by command. Paths inside a line are tried out
 * with parsePath, but the line keeps just their text, so whoever runs it parses them again.
 * Functions that return a string return an error message, and an empty string means success.
 */
#include "app/ScenarioParser.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "platform/FileRead.h"

namespace busline {

namespace {

// Carriage return counts as a blank, so files with Windows line ends parse the same: the text is
// cut at the newline and the leftover \r is skipped.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentChar(char c) {
    // The cast is needed because isalnum() is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Decides whether a word is meant as a number, from its start alone: an optional sign, then a
// digit, or a point and a digit. So "-.5" and "12abc" qualify, and the latter is then reported as
// a bad number instead of passing as a name. A lone "-" stays a word.
bool looksNumeric(std::string_view w) {
    if (w.empty()) return false;
    size_t i = 0;
    if (w[0] == '-' || w[0] == '+') i = 1;
    if (i < w.size() && isDigit(w[i])) return true;
    return i + 1 < w.size() && w[i] == '.' && isDigit(w[i + 1]);
}

// A whole number or a decimal; false when `w` is not entirely one.
bool parseNumber(std::string_view w, ScenarioToken& t) {
    const std::string s(w);
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // False for a bare sign, which has no digits to look at. "-7" becomes an Int, while "7.0" and
    // "1e3" go on to the Float branch.
    bool allDigits = i < s.size();
    for (size_t k = i; k < s.size(); ++k) allDigits = allDigits && isDigit(s[k]);
    if (allDigits) {
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(s.c_str(), &end, 10);
        // A whole number beyond 64 bits is refused here; it does not fall back to a less exact
        // Float.
        if (errno == ERANGE || *end) return false;
        t.kind = TokenKind::Int;
        t.value = Value(int64_t(n));
        return true;
    }
    // strtod() also accepts hexadecimal, "inf" and "nan". This filter keeps them out, so "0x10" is
    // a bad number and not 16.
    for (char c : s)
        if (!(isDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (!end || *end) return false;
    t.kind = TokenKind::Float;
    t.value = Value(d);
    return true;
}

// Reads a quoted section starting at s[i] == '"'; leaves i after the closing quote.
std::string readQuoted(std::string_view s, size_t& i, std::string& out) {
    // Text is appended to out, not assigned; readName relies on this to join quoted and plain
    // pieces. The accepted escapes are \" and \\, and a backslash as the last character counts as
    // an unterminated string.
    ++i;
    while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') return {};
        if (c == '\\') {
            if (i >= s.size()) break;
            const char e = s[i++];
            if (e != '"' && e != '\\') return std::string("bad escape \\") + e + " in a string";
            out += e;
        } else {
            out += c;
        }
    }
    return "unterminated string";
}

// Expects s[i] to be the opening bracket. Once a closing bracket is found, i is moved past it and
// the token's text is set, so later errors can quote the whole vector.
std::string readVector(std::string_view s, size_t& i, ScenarioToken& t) {
    const size_t start = i;
    const size_t close = s.find(']', i);
    if (close == std::string_view::npos) return "bad vector: missing ]";
    std::string_view body = s.substr(i + 1, close - i - 1);
    i = close + 1;
    t.kind = TokenKind::Vector;
    t.text = std::string(s.substr(start, i - start));
    std::vector<double> v;
    size_t p = 0;
    for (;;) {
        size_t comma = body.find(',', p);
        std::string_view part =
            body.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p);
        while (!part.empty() && isBlank(part.front())) part.remove_prefix(1);
        while (!part.empty() && isBlank(part.back())) part.remove_suffix(1);
        ScenarioToken n;
        // An empty part is an error, which covers "[]" as well as a trailing comma as in "[1,
        // 2,]". A vector therefore holds at least one number.
        if (part.empty() || !looksNumeric(part) || !parseNumber(part, n))
            return "bad vector " + t.text + ": \"" + std::string(part) + "\" is not a number";
        // Whole numbers are widened here, so "[1, 2.5]" gives the doubles 1 and 2.5 and a vector
        // has one element type.
        double d = 0;
        n.value.toDouble(d);
        v.push_back(d);
        if (comma == std::string_view::npos) break;
        p = comma + 1;
    }
    if (v.size() > 4) return "bad vector " + t.text + ": more than 4 numbers";
    t.value = Value(std::move(v));
    return {};
}

// Commands of the contract whose work belongs to a platform piece; the runner
// routes them to the hooks.
const std::set<std::string>& hookedCommands() {
    static const std::set<std::string> s = {"device", "ads",   "press", "type",  "submit",
                                            "slide",  "enter", "leave", "drive", "autopilot"};
    return s;
}

// Checks that token i exists, is an unquoted word and parses as a path. The parsed result is
// thrown away; what matters is that the mistake is reported with its line before the scenario
// runs.
std::string needPath(const ScenarioLine& l, size_t i, const char* what) {
    if (i >= l.tokens.size()) return std::string("missing ") + what;
    const ScenarioToken& t = l.tokens[i];
    if (t.kind != TokenKind::Word) return std::string("expected ") + what + ", got " + t.text;
    PathExpr p;
    std::string err = parsePath(t.text, p);
    if (!err.empty()) return "bad path " + t.text + ": " + err;
    return {};
}

std::string needNumber(const ScenarioLine& l, size_t i, const char* what, bool integer) {
    if (i >= l.tokens.size()) return std::string("missing ") + what;
    const ScenarioToken& t = l.tokens[i];
    // With integer set the token must have been read as an Int, so "3.0" is refused although its
    // value is whole.
    if (integer ? t.kind != TokenKind::Int : !t.isNumber())
        return std::string("expected ") + what + (integer ? " (a whole number)" : " (a number)") +
               ", got " + t.text;
    return {};
}

std::string count(const ScenarioLine& l, size_t minArgs, size_t maxArgs, const char* usage) {
    // The command itself is not counted. The subtraction needs at least one token, which
    // parseScenario ensures by skipping empty lines.
    const size_t n = l.tokens.size() - 1;
    if (n < minArgs || n > maxArgs) return std::string("usage: ") + usage;
    return {};
}

std::string checkExpect(const ScenarioLine& l,
                        const std::function<bool(const std::string&)>& isExtension) {
    // Reading word 1 before the length check is fine, as word() gives an empty string past the
    // end. tokens[1] has no such guard and must wait until n is known to be 2 or more.
    const std::string& what = l.word(1);
    const size_t n = l.tokens.size();
    if (n < 2) return "usage: expect PATH OP VALUE";
    // The special forms apply to an unquoted word and are tried before paths, so a type named like
    // one of them, "log" for example, cannot start a path in an expect line.
    if (l.tokens[1].kind == TokenKind::Word) {
        if (what == "store") {
            // The word absent must be unquoted. "expect store KEY absent" has 4 tokens, while a
            // comparison such as "expect store KEY == 5" has 5. The operator ~= is turned away
            // because this form has no place for a tolerance.
            if (n == 4 && l.word(3) == "absent" && l.tokens[3].kind == TokenKind::Word) return {};
            if (n != 5 || !isComparisonOperator(l.word(3)) || l.word(3) == "~=")
                return "usage: expect store KEY OP VALUE, or expect store KEY absent";
            return {};
        }
        if (what == "log" || what == "logstart" || what == "nolog") {
            if (n != 3 || l.tokens[2].kind != TokenKind::String)
                return "usage: expect " + what + " \"TEXT\"";
            return {};
        }
        if (what == "adcalls" || what == "sdkcalls" || what == "urls") {
            if (n != 3 || l.tokens[2].kind != TokenKind::String)
                return "usage: expect " + what + " \"A; B; ...\"";
            return {};
        }
        if (what == "quit") return n == 2 ? std::string() : "usage: expect quit";
        // Platform checks are looked up with their prefix, as "expect NAME", and their arguments
        // are not examined here.
        if (isExtension && isExtension("expect " + what)) return {};
    }
    if (std::string err = needPath(l, 1, "a path"); !err.empty()) return err;
    if (n < 3 || !isComparisonOperator(l.word(2)))
        return "expected a comparison (== != < <= > >= ~=) after the path";
    // An approximate comparison needs one token more than the others: "expect Bus.speed ~= 12.5
    // 0.1" has 5 tokens, with the tolerance at index 4.
    if (l.word(2) == "~=") {
        if (n != 5) return "usage: expect PATH ~= VALUE TOLERANCE";
        return needNumber(l, 4, "a tolerance", false);
    }
    if (n != 4) return "usage: expect PATH " + l.word(2) + " VALUE";
    return {};
}

// Needs at least one token. Each branch first checks the argument count and then indexes tokens
// freely, so a new branch must keep that order.
std::string checkLine(const ScenarioLine& l,
                      const std::function<bool(const std::string&)>& isExtension) {
    const ScenarioToken& first = l.tokens[0];
    if (first.kind != TokenKind::Word) return "a line starts with a command, got " + first.text;
    const std::string& cmd = first.text;
    // A two-word command registered by the platform (e.g. "scene file") comes
    // before the built-in one-word form, as the runner dispatches it.
    if (cmd != "expect" && isExtension && l.tokens.size() > 1 &&
        l.tokens[1].kind == TokenKind::Word && isExtension(cmd + " " + l.word(1)))
        return {};
    if (cmd == "store") {
        if (std::string e = count(l, 3, 3, "store int|string KEY VALUE"); !e.empty()) return e;
        if (l.word(1) == "int") return needNumber(l, 3, "an integer value", true);
        // Text may be written as a quoted string, a plain word or a number, since a token keeps
        // its text in each case; a vector is refused.
        if (l.word(1) == "string")
            return l.tokens[3].kind == TokenKind::Vector ? "expected a text value" : "";
        return "usage: store int|string KEY VALUE";
    }
    if (cmd == "seed") {
        if (std::string e = count(l, 1, 1, "seed N"); !e.empty()) return e;
        return needNumber(l, 1, "a seed", true);
    }
    if (cmd == "dt") {
        if (std::string e = count(l, 1, 1, "dt SECONDS"); !e.empty()) return e;
        if (std::string e = needNumber(l, 1, "seconds", false); !e.empty()) return e;
        double d = 0;
        l.tokens[1].value.toDouble(d);
        // Zero is excluded because frames of no length would not move time forward.
        return d > 0 && d <= 10 ? "" : "the frame duration must be above 0 and at most 10 s";
    }
    if (cmd == "scene") {
        if (std::string e = count(l, 1, 1, "scene NAME|INDEX|empty"); !e.empty()) return e;
        const TokenKind k = l.tokens[1].kind;
        return k == TokenKind::Word || k == TokenKind::String || k == TokenKind::Int
                   ? ""
                   : "usage: scene NAME|INDEX|empty";
    }
    if (cmd == "object") {
        if (std::string e = count(l, 1, 2, "object NAME [x, y, z]"); !e.empty()) return e;
        if (l.tokens[1].kind != TokenKind::Word && l.tokens[1].kind != TokenKind::String)
            return "expected an object name, got " + l.tokens[1].text;
        if (l.tokens.size() == 3) {
            // asVector() is read before the kind is known, but the pointer is followed only after
            // the kind test has passed, so the order of the two conditions matters.
            const auto* v = l.tokens[2].value.asVector();
            if (l.tokens[2].kind != TokenKind::Vector || v->size() != 3)
                return "expected a position [x, y, z]";
        }
        return {};
    }
    if (cmd == "add") {
        if (std::string e = count(l, 2, 2, "add PATH TypeName"); !e.empty()) return e;
        if (std::string e = needPath(l, 1, "a path"); !e.empty()) return e;
        return l.tokens[2].kind == TokenKind::Word ? "" : "expected a component type name";
    }
    if (cmd == "append" || cmd == "set") {
        if (std::string e = count(l, 2, 2, cmd == "set" ? "set PATH VALUE" : "append PATH VALUE");
            !e.empty())
            return e;
        return needPath(l, 1, "a path");
    }
    if (cmd == "clear") {
        if (std::string e = count(l, 1, 1, "clear PATH"); !e.empty()) return e;
        return needPath(l, 1, "a path");
    }
    if (cmd == "let") {
        if (std::string e = count(l, 2, 2, "let $NAME PATH"); !e.empty()) return e;
        const std::string& v = l.word(1);
        // A lone "$" is too short. After the sign, letters, digits and underscores are allowed in
        // any order, so "$1" is a valid name too.
        bool ok = l.tokens[1].kind == TokenKind::Word && v.size() > 1 && v[0] == '$';
        for (size_t i = 1; ok && i < v.size(); ++i) ok = isIdentChar(v[i]);
        if (!ok) return "expected a variable $NAME, got " + l.tokens[1].text;
        return needPath(l, 2, "a path");
    }
    if (cmd == "frames") {
        if (std::string e = count(l, 1, 1, "frames N"); !e.empty()) return e;
        if (std::string e = needNumber(l, 1, "a frame count", true); !e.empty()) return e;
        int64_t n = 0;
        l.tokens[1].value.toInt(n);
        // Zero frames are accepted. The upper limit catches a mistyped count before the run
        // starts.
        return n >= 0 && n <= 10'000'000 ? "" : "the frame count must be between 0 and 10000000";
    }
    if (cmd == "wait") {
        if (std::string e = count(l, 1, 1, "wait SECONDS"); !e.empty()) return e;
        if (std::string e = needNumber(l, 1, "seconds", false); !e.empty()) return e;
        double d = 0;
        l.tokens[1].value.toDouble(d);
        return d >= 0 && d <= 100'000 ? "" : "the wait must be between 0 and 100000 s";
    }
    if (cmd == "call") {
        // Just a lower limit: the arguments after the path depend on the operation and are not
        // counted here.
        if (l.tokens.size() < 2) return "usage: call PATH.Operation [ARGS]";
        if (std::string e = needPath(l, 1, "PATH.Operation"); !e.empty()) return e;
        PathExpr p;
        // Cannot fail, because needPath has just parsed the same text. The last step has to be a
        // field, as it names the operation: "Bus.Stop" is accepted, "Bus" and "Bus.doors[0]" are
        // not.
        parsePath(l.word(1), p);
        if (p.steps.empty() || p.steps.back().kind != PathStep::Field)
            return "expected PATH.Operation, got " + l.word(1);
        return {};
    }
    if (cmd == "expect") return checkExpect(l, isExtension);
    // These names are accepted with whatever arguments follow. Other registered names come next,
    // so a name matching neither is reported as unknown.
    if (hookedCommands().count(cmd)) return {};
    if (isExtension && isExtension(cmd)) return {};
    return "unknown command " + cmd;
}

}  // namespace

// Looks at accepted lines, so an expect line with a mistake in it does not count as a check.
bool hasChecks(const ScenarioScript& script) {
    for (const ScenarioLine& l : script.lines)
        if (l.word(0) == "expect") return true;
    return false;
}

const std::string& ScenarioLine::word(size_t i) const {
    // Static, so that the reference returned for a missing token stays valid. Callers can compare
    // words without checking the length first.
    static const std::string empty;
    return i < tokens.size() ? tokens[i].text : empty;
}

bool isComparisonOperator(const std::string& op) {
    return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" ||
           op == "~=";
}

// Replaces the contents of out. After an error, out still holds the tokens read before it and
// should not be used.
std::string tokenizeScenarioLine(std::string_view s, std::vector<ScenarioToken>& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (isBlank(s[i])) {
            ++i;
            continue;
        }
        ScenarioToken t;
        const char c = s[i];
        // A comment starts where a token could start; inside a word, as in "a#b", the sign is an
        // ordinary character.
        if (c == '#') break;  // the rest of the line is a comment
        if (c == '"') {
            t.kind = TokenKind::String;
            if (std::string err = readQuoted(s, i, t.text); !err.empty()) return err;
            // A closing quote must be followed by a blank or the end, so "a"b is an error and not
            // two tokens.
            if (i < s.size() && !isBlank(s[i])) return "text right after a closing quote";
            // Quoting makes the value text whatever it holds: "5" in quotes is a String, not an
            // Int.
            t.value = Value(t.text);
        } else if (c == '[') {
            if (std::string err = readVector(s, i, t); !err.empty()) return err;
            if (i < s.size() && !isBlank(s[i])) return "text right after a vector";
        } else {
            // A word; quoted sections inside it are kept, for object names with blanks.
            const size_t start = i;
            while (i < s.size() && !isBlank(s[i])) {
                if (s[i] == '"') {
                    // The unescaped text is dropped; readQuoted serves here to find the closing
                    // quote. The word keeps its quotes and escapes, since parsePath needs them to
                    // tell a quoted dot or slash from a separator.
                    std::string ignored;
                    if (std::string err = readQuoted(s, i, ignored); !err.empty()) return err;
                } else {
                    ++i;
                }
            }
            t.text = std::string(s.substr(start, i - start));
            // Words with a fixed meaning come first, then numbers; anything else stays a plain
            // word. The text is kept for numbers and flags too, which error messages rely on.
            if (t.text == "true" || t.text == "false") {
                t.kind = TokenKind::Bool;
                t.value = Value(t.text == "true");
            } else if (t.text == "none") {
                t.kind = TokenKind::None;
            } else if (looksNumeric(t.text) && !isComparisonOperator(t.text)) {
                if (!parseNumber(t.text, t)) return "bad number " + t.text;
            }
        }
        out.push_back(std::move(t));
    }
    return {};
}

ScenarioScript parseScenario(std::string_view text,
                             const std::function<bool(const std::string&)>& isExtension) {
    ScenarioScript script;
    int number = 0;
    size_t pos = 0;
    // The condition includes pos == text.size(), so a last line without a newline is read. After a
    // final newline this gives one more, empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank, comment and faulty lines are counted as well, so the numbers match what an editor
        // shows. A faulty line is recorded and reading goes on, so one pass reports the mistakes
        // of the whole file.
        ++number;
        ScenarioLine line;
        line.number = number;
        if (raw.size() > kMaxScenarioLineBytes) {
            // Not even tokenized: one long line was millions of tokens.
            script.errors.push_back({number, "the line is " + std::to_string(raw.size()) +
                                                 " bytes, more than the limit of " +
                                                 describeBytes(kMaxScenarioLineBytes)});
            continue;
        }
        // Messages are later printed as C strings, and a NUL would cut them short.
        if (raw.find('\0') != std::string_view::npos) {
            script.errors.push_back({number, "the line holds a NUL character"});
            continue;
        }
        std::string err = tokenizeScenarioLine(raw, line.tokens);
        if (!err.empty()) {
            script.errors.push_back({number, err});
            continue;
        }
        // Blank and comment lines end here, which gives checkLine its guarantee that tokens[0]
        // exists.
        if (line.tokens.empty()) continue;
        line.source = std::string(raw);
        while (!line.source.empty() && isBlank(line.source.back())) line.source.pop_back();
        while (!line.source.empty() && isBlank(line.source.front())) line.source.erase(0, 1);
        err = checkLine(line, isExtension);
        if (!err.empty()) {
            script.errors.push_back({number, err});
            continue;
        }
        script.lines.push_back(std::move(line));
        if (end == text.size()) break;
    }
    return script;
}

// ---- paths --------------------------------------------------------------------

namespace {

// An object name: up to '/', '.' or '[', with quoted sections for names
// holding those or blanks.
std::string readName(const std::string& s, size_t& i, std::string& out) {
    // Quoted and plain pieces are joined: @"A/B"C names the object A/BC. The scan stops at a
    // separator without consuming it, leaving it to parsePath.
    out.clear();
    while (i < s.size() && s[i] != '/' && s[i] != '.' && s[i] != '[') {
        if (s[i] == '"') {
            if (std::string err = readQuoted(s, i, out); !err.empty()) return err;
        } else {
            out += s[i++];
        }
    }
    return out.empty() ? "empty object name" : "";
}

std::string readIdent(const std::string& s, size_t& i, std::string& out) {
    const size_t start = i;
    while (i < s.size() && isIdentChar(s[i])) ++i;
    // On success i stands on the first character that does not belong to the name; on failure it
    // has not moved, so the message can show the offending character.
    out = s.substr(start, i - start);
    if (out.empty())
        return i < s.size() ? std::string("unexpected '") + s[i] + "'"
                            : "a name is missing at the end";
    return {};
}

}  // namespace

std::string parsePath(const std::string& s, PathExpr& out) {
    // The result is reset first, so a PathExpr can be reused; after an error it may be partly
    // filled. As an example, "@HUD/Brake.PedalButton.pressed" gives the object path HUD, Brake and
    // the field steps PedalButton and pressed.
    out = PathExpr();
    out.text = s;
    if (s.empty()) return "empty path";
    size_t i = 0;
    if (s[0] == '@') {
        i = 1;
        if (s.compare(1, 4, "tag:") == 0) {
            out.root = PathExpr::Tag;
            // Skips the 5 characters of "@tag:". A tag ends at a slash like an object name, but
            // the step loop below then rejects the slash, since tags have no nested path.
            i = 5;
            if (std::string err = readName(s, i, out.name); !err.empty()) return "empty tag";
        } else {
            out.root = PathExpr::Object;
            for (;;) {
                std::string name;
                if (std::string err = readName(s, i, name); !err.empty()) return err;
                out.objectPath.push_back(name);
                if (i < s.size() && s[i] == '/') {
                    ++i;
                    continue;
                }
                break;
            }
        }
    } else if (s[0] == '$') {
        out.root = PathExpr::Variable;
        i = 1;
        if (std::string err = readIdent(s, i, out.name); !err.empty()) return "bad variable name";
    } else {
        out.root = PathExpr::Type;
        // A type name may not start with a digit, which readIdent alone would let through.
        if (!std::isalpha(static_cast<unsigned char>(s[0])) && s[0] != '_')
            return std::string(
                       "a path starts with a type name, @object, @tag: or $variable, not '") +
                   s[0] + "'";
        if (std::string err = readIdent(s, i, out.name); !err.empty()) return err;
    }
    while (i < s.size()) {
        PathStep step;
        if (s[i] == '.') {
            ++i;
            step.kind = PathStep::Field;
            if (std::string err = readIdent(s, i, step.name); !err.empty()) return err;
        } else if (s[i] == '[') {
            ++i;
            step.kind = PathStep::Index;
            const size_t start = i;
            while (i < s.size() && isDigit(s[i])) ++i;
            // Covers "[]", a sign or blank inside the brackets, and a missing closing bracket.
            if (i == start || i >= s.size() || s[i] != ']')
                return "an index is a whole number in [ ]";
            // Nine digits give at most 999999999, so the conversion below cannot overflow.
            if (i - start > 9) return "index too large";
            step.index = std::strtoll(s.substr(start, i - start).c_str(), nullptr, 10);
            ++i;
        } else {
            return std::string("unexpected '") + s[i] + "'";
        }
        out.steps.push_back(std::move(step));
    }
    return {};
}

}  // namespace busline
