/*
 * Loads compiled gettext catalogues (.mo) and turns English texts into the player's language,
 * filling in {name} placeholders and choosing plural forms. Catalogue::load reads a file and
 * fromMo checks its layout, parses its plural rule into a flat vector of nodes, and keeps the
 * texts whose placeholders agree with the English. The lookups tr, trp and trn share one active
 * catalogue, set through setActiveCatalogue; they fall back to the English passed by the caller
 * when no catalogue is set or a text has no usable translation. For counted texts, trn asks the
 * catalogue's plural rule for a form number first and then fetches that form.
 */
#include "platform/catalogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/prefs.h"

namespace platform {

// ---- placeholders ---------------------------------------------------------------------------------

namespace {

// ASCII letters, digits and underscore. Placeholder names use it, and so does field() to tell
// whether a match starts a word, so widening the set changes both.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the placeholder name at text[i] (just after a '{') when a '}' closes it, else 0.
size_t nameLength(std::string_view text, size_t i) {
    size_t j = i;
    while (j < text.size() && isNameChar(text[j])) ++j;
    // An empty name "{}" and an unclosed "{abc" both give 0, which callers take as "not a
    // placeholder".
    return j > i && j < text.size() && text[j] == '}' ? j - i : 0;
}

using Arg = std::pair<std::string_view, std::string_view>;

// Works in one pass over the text, so an inserted value is not scanned again: a value that itself
// contains "{x}" appears as it is. It takes a pointer range rather than TextArgs because trn
// passes a vector it has extended.
std::string fill(std::string_view text, const Arg* first, const Arg* last) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A doubled brace stands for one literal brace, so "{{count}}" yields "{count}" and not a
        // value. This has to be tested before the placeholder case.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '{') {
            if (size_t n = nameLength(text, i + 1)) {
                std::string_view name = text.substr(i + 1, n);
                // If a name is given twice, the first argument wins.
                const Arg* it = std::find_if(first, last, [&](const Arg& a) { return a.first == name; });
                if (it != last) {
                    out.append(it->second);
                    // Lands on the closing brace, which the loop's own ++i then steps over. For
                    // "{count}" at 0, n is 5, i becomes 6 and the next character read is at 7.
                    i += n + 1;
                    continue;
                }
            }
        }
        // Also reached by a lone brace and by a placeholder nobody supplied, so an unknown
        // "{name}" stays visible in the result.
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string fillPlaceholders(std::string_view text, TextArgs args) {
    return fill(text, args.begin(), args.end());
}

// Skips doubled braces just as fill() does; the two must agree on what counts as a placeholder, or
// fromMo would judge translations by the wrong names. The set makes the result sorted and free of
// duplicates, which fromMo relies on when it compares lists and searches them.
std::vector<std::string> placeholderNames(std::string_view text) {
    std::set<std::string> names;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) {
            ++i;
            continue;
        }
        if (text[i] != '{') continue;
        if (size_t n = nameLength(text, i + 1)) {
            names.emplace(text.substr(i + 1, n));
            i += n + 1;
        }
    }
    return {names.begin(), names.end()};
}

// ---- plural rules ----------------------------------------------------------------------------------

// One node of a parsed rule: a number, n, or an operator over the nodes it names.
struct PluralRule::Node {
    // The kind decides which fields count: Number uses value, Not uses a, Binary uses op with a
    // and b, and Choice uses a as the condition, b when it is non-zero and c otherwise.
    enum Kind { Number, N, Not, Binary, Choice } kind;
    char op = 0;  // Binary: '*', '/', '%', '+', '-', '<', '>', 'l' (<=), 'g' (>=), '=', '!', '&', '|'
    uint64_t value = 0;
    // Indexes into the rule's node vector, -1 where unused. Unlike pointers, they stay valid when
    // the vector grows during parsing.
    int a = -1, b = -1, c = -1;
};

namespace {

using Node = PluralRule::Node;

// A recursive-descent reader of the C subset gettext allows in a plural rule.
class RuleReader {
  public:
    RuleReader(std::string_view text, std::vector<Node>& nodes) : mText(text), mNodes(nodes) {}

    // Reads a whole expression and returns the index of its top node, or -1 on failure. The part
    // after ':' is again an expression, so choices chain to the right: "n==1 ? 0 : n==2 ? 1 : 2"
    // reads as n==1 ? 0 : (n==2 ? 1 : 2).
    int expression() {
        // Bounds the recursion, since the rule comes from a file. One pair of parentheses costs
        // two levels, one here and one in unary(), so 31 nested pairs still fit in 64. Failing
        // paths do not restore the depth, because the first failure ends the parse.
        if (++mDepth > MAX_DEPTH) return fail("nested too deeply");
        int cond = orExpr();
        if (cond >= 0 && take('?')) {
            int yes = expression();
            if (yes < 0 || !take(':')) return fail("'?' without ':'");
            int no = expression();
            if (no < 0) return -1;
            cond = add({Node::Choice, 0, 0, cond, yes, no});
        }
        --mDepth;
        return cond;
    }
    // expression() stops at the first thing it cannot use and still succeeds, so the caller needs
    // this check to reject a rule such as "n 5".
    bool atEnd() {
        skipSpace();
        return mPos == mText.size();
    }
    const std::string& why() const { return mWhy; }

  private:
    static constexpr int MAX_DEPTH = 64;

    // One method per precedence level, loosest first, each handing its operands to the next
    // tighter one. In "n%10==1 && n%100!=11" the remainders are grouped first, then the
    // comparisons, then the "&&".
    int orExpr() { return chain(&RuleReader::andExpr, {{"||", '|'}}); }
    int andExpr() { return chain(&RuleReader::equality, {{"&&", '&'}}); }
    int equality() { return chain(&RuleReader::relation, {{"==", '='}, {"!=", '!'}}); }
    int relation() { return chain(&RuleReader::sum, {{"<=", 'l'}, {">=", 'g'}, {"<", '<'}, {">", '>'}}); }
    int sum() { return chain(&RuleReader::product, {{"+", '+'}, {"-", '-'}}); }
    int product() { return chain(&RuleReader::unary, {{"*", '*'}, {"/", '/'}, {"%", '%'}}); }

    // Reads operands joined by operators of one level, grouping to the left: "10-4-3" becomes
    // (10-4)-3, which is 3. Operands are added before their operator, so a node refers to lower
    // indexes than its own.
    int chain(int (RuleReader::*next)(), std::initializer_list<std::pair<const char*, char>> ops) {
        int left = (this->*next)();
        while (left >= 0) {
            char found = 0;
            for (const auto& [text, op] : ops)
                if (take(text)) {
                    found = op;
                    break;
                }
            if (!found) break;
            int right = (this->*next)();
            if (right < 0) return -1;
            left = add({Node::Binary, found, 0, left, right, -1});
        }
        return left;
    }

    // Reads the tightest level: a negation, a parenthesised expression, n or a decimal number.
    int unary() {
        if (++mDepth > MAX_DEPTH) return fail("nested too deeply");
        int r;
        // Tested before '!', because the single-character take() would accept the first half of
        // "!=" as a negation.
        if (take("!=")) {
            return fail("unexpected '!='");
        } else if (take('!')) {
            int inner = unary();
            r = inner < 0 ? -1 : add({Node::Not, 0, 0, inner, -1, -1});
        } else if (take('(')) {
            r = expression();
            if (r >= 0 && !take(')')) r = fail("missing ')'");
        } else if (take('n')) {
            r = add({Node::N, 0, 0, -1, -1, -1});
        } else {
            skipSpace();
            if (mPos < mText.size() && mText[mPos] >= '0' && mText[mPos] <= '9') {
                uint64_t v = 0;
                while (mPos < mText.size() && mText[mPos] >= '0' && mText[mPos] <= '9') {
                    if (v > UINT64_MAX / 10) return fail("number too large");
                    v = v * 10 + static_cast<uint64_t>(mText[mPos++] - '0');
                }
                r = add({Node::Number, 0, v, -1, -1, -1});
            } else {
                r = fail(mPos < mText.size() ? fmt::format("unexpected '{}'", mText[mPos])
                                             : "unexpected end");
            }
        }
        --mDepth;
        return r;
    }

    void skipSpace() {
        while (mPos < mText.size() && (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\n'))
            ++mPos;
    }
    bool take(char c) {
        skipSpace();
        if (mPos < mText.size() && mText[mPos] == c) {
            ++mPos;
            return true;
        }
        return false;
    }
    // Advances only on a match, so chain() can try one operator after another from the same place.
    bool take(const char* s) {
        skipSpace();
        size_t n = std::strlen(s);
        if (mText.substr(mPos, n) != s) return false;
        // '<' must not take the start of "<=", nor '!' that of "!=".
        if (n == 1 && mPos + 1 < mText.size() && mText[mPos + 1] == '=' && std::strchr("<>!", s[0]))
            return false;
        mPos += n;
        return true;
    }
    int add(Node node) {
        // Limits the memory a rule can take: the vector stops growing at 1001 nodes.
        if (mNodes.size() > 1000) return fail("too long");
        mNodes.push_back(node);
        return static_cast<int>(mNodes.size()) - 1;
    }
    int fail(std::string why) {
        // Keeps the first reason. Outer levels may call fail() again while the error travels up,
        // and their message would hide the real cause.
        if (mWhy.empty()) mWhy = std::move(why);
        return -1;
    }

    std::string_view mText;
    std::vector<Node>& mNodes;
    size_t mPos = 0;
    int mDepth = 0;
    std::string mWhy;
};

// Computes the node at index "at", which must be a valid index, for the count n. Arithmetic is
// unsigned, so 1 - 2 wraps to a huge number; comparisons and logical operators give 0 or 1.
uint64_t evaluate(const std::vector<Node>& nodes, int at, uint64_t n) {
    const Node& x = nodes[static_cast<size_t>(at)];
    switch (x.kind) {
        case Node::Number:
            return x.value;
        case Node::N:
            return n;
        case Node::Not:
            return evaluate(nodes, x.a, n) == 0;
        case Node::Choice:
            return evaluate(nodes, x.a, n) ? evaluate(nodes, x.b, n) : evaluate(nodes, x.c, n);
        case Node::Binary:
            break;
    }
    uint64_t l = evaluate(nodes, x.a, n);
    // As in C, the right side is skipped when the left one already decides the result.
    if (x.op == '&') return l && evaluate(nodes, x.b, n);
    if (x.op == '|') return l || evaluate(nodes, x.b, n);
    uint64_t r = evaluate(nodes, x.b, n);
    switch (x.op) {
        case '*':
            return l * r;
        case '/':
            return r ? l / r : 0;  // a rule that divides by zero picks form 0, not a crash
        case '%':
            return r ? l % r : 0;
        case '+':
            return l + r;
        case '-':
            return l - r;
        case '<':
            return l < r;
        case '>':
            return l > r;
        case 'l':
            return l <= r;
        case 'g':
            return l >= r;
        case '=':
            return l == r;
        case '!':
            return l != r;
    }
    return 0;
}

// The value after "name=" in "nplurals=2; plural=(n > 1);", up to its ';' (or the end).
std::optional<std::string_view> field(std::string_view text, std::string_view name) {
    // A search for "plural" first meets the one inside "nplurals"; the 'n' before it shows that it
    // is not the start of a word, so the search moves on to the real field.
    size_t at = 0;
    while ((at = text.find(name, at)) != std::string_view::npos) {
        bool startsWord = at == 0 || !isNameChar(text[at - 1]);
        size_t eq = text.find_first_not_of(" \t", at + name.size());
        if (startsWord && eq != std::string_view::npos && text[eq] == '=') {
            size_t end = text.find(';', eq + 1);
            return text.substr(eq + 1, end == std::string_view::npos ? std::string_view::npos : end - eq - 1);
        }
        at += name.size();
    }
    return std::nullopt;
}

}  // namespace

PluralRule::PluralRule() = default;

// Needs both fields, and reads the rule to its end before accepting it. With "nplurals=2;
// plural=(n > 1);" the counts 0 and 1 get form 0, and 2 gets form 1. The nodes hold numbers and
// indexes, not text, so the result may outlive the string it was parsed from.
std::optional<PluralRule> PluralRule::parse(std::string_view pluralForms, std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<PluralRule> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    auto count = field(pluralForms, "nplurals");
    auto rule = field(pluralForms, "plural");
    if (!count || !rule) return fail("no nplurals= and plural=");
    int forms = 0;
    for (char c : *count) {
        if (c == ' ' || c == '\t') continue;
        // The limit on forms stops a long row of digits before the int can overflow: "1000" fails
        // here at its last digit, while "100" gets through and is refused by the range check
        // below.
        if (c < '0' || c > '9' || forms > 10) return fail("nplurals is not a small number");
        forms = forms * 10 + (c - '0');
    }
    // An empty value leaves forms at 0 and is refused here too.
    if (forms < 1 || forms > 6) return fail(fmt::format("nplurals={} (1 to 6 are possible)", forms));
    auto nodes = std::make_shared<std::vector<Node>>();
    RuleReader reader(*rule, *nodes);
    int root = reader.expression();
    if (root < 0) return fail("plural rule: " + reader.why());
    if (!reader.atEnd()) return fail("plural rule: text after the expression");
    PluralRule r;
    r.mForms = forms;
    r.mNodes = std::move(nodes);
    r.mRoot = root;
    return r;
}

int PluralRule::formFor(uint64_t n) const {
    // A rule that was never parsed, as in a catalogue without a Plural-Forms header, counts the
    // English way: 1 is singular and the rest, 0 included, is plural.
    if (!mNodes) return n == 1 ? 0 : 1;
    uint64_t form = evaluate(*mNodes, mRoot, n);
    // A rule may compute a form beyond the declared number; form 0 is used then, so the result
    // stays below mForms.
    return form < static_cast<uint64_t>(mForms) ? static_cast<int>(form) : 0;
}

// ---- catalogues ------------------------------------------------------------------------------------

namespace {

constexpr uint32_t MO_MAGIC = 0x950412de;
constexpr char CONTEXT_GLUE = '\x04';
// The game's catalogues are some tens of kilobytes.
constexpr uint64_t MAX_CATALOGUE_BYTES = 8 * 1024 * 1024;

// Fields of the .mo layout, in the file's byte order.
class MoReader {
  public:
    MoReader(std::string_view bytes, bool swap) : mBytes(bytes), mSwap(swap) {}
    bool word(size_t at, uint32_t& out) const {
        // Written as a subtraction because at + 4 could wrap around for a large offset.
        if (at > mBytes.size() || mBytes.size() - at < 4) return false;
        uint32_t v;
        // Copied rather than read through a pointer, since the offset comes from the file and may
        // not be aligned.
        std::memcpy(&v, mBytes.data() + at, 4);
        out = mSwap ? __builtin_bswap32(v) : v;
        return true;
    }
    // The string of table entry i: its length and offset, and the NUL after it, inside the file.
    bool string(uint32_t table, uint32_t i, std::string_view& out) const {
        uint32_t length, offset;
        // A table entry is 8 bytes, the length and then the offset. With a table at 28, entry 2
        // has its length at 44 and its offset at 48.
        size_t at = size_t(table) + size_t(i) * 8;
        if (!word(at, length) || !word(at + 4, offset)) return false;
        // The "<=" leaves room for the closing NUL: a string of length 5 at offset 100 needs a
        // file of at least 106 bytes.
        if (offset > mBytes.size() || mBytes.size() - offset <= length || mBytes[offset + length] != '\0')
            return false;
        out = mBytes.substr(offset, length);
        return true;
    }

  private:
    std::string_view mBytes;
    bool mSwap;
};

// Splits a translation into its plural forms, in form order. The result has at least one element:
// a text without a NUL gives itself, and an empty text gives one empty string.
std::vector<std::string> splitForms(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t nul = text.find('\0', start);
        out.emplace_back(
            text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    return out;
}

// A header line's value ("Language: hi\n" -> "hi").
std::string headerValue(std::string_view header, std::string_view name) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        std::string_view line =
            header.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The colon must follow the name directly, so "Language" does not match a "Language-Team:"
        // line.
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            std::string_view v = line.substr(name.size() + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
                v.remove_suffix(1);
            return std::string(v);
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // An absent field and an empty one look the same to the caller.
    return "";
}

}  // namespace

// A bad layout or plural rule rejects the whole catalogue, with the reason in why; a text with the
// wrong placeholders is merely left out. The entries are copies, so the bytes may be freed
// afterwards.
std::optional<Catalogue> Catalogue::fromMo(std::string_view bytes, std::string& why) {
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.data(), std::min<size_t>(4, bytes.size()));
    if (bytes.size() < 28 || (magic != MO_MAGIC && __builtin_bswap32(magic) != MO_MAGIC)) {
        why = "not a compiled catalogue (.mo)";
        return std::nullopt;
    }
    // If the magic number matched only with its bytes reversed, the file was written in the other
    // byte order and each word needs swapping.
    MoReader mo(bytes, magic != MO_MAGIC);
    uint32_t revision, count, originals, translations;
    // These reads cannot fail, as the size check above guarantees at least 28 bytes.
    mo.word(4, revision);
    mo.word(8, count);
    mo.word(12, originals);
    mo.word(16, translations);
    // The upper 16 bits are the major format number; 0 and 1 are accepted, whatever the minor
    // number is.
    if (revision >> 16 > 1) {
        why = fmt::format("catalogue format {} is not one this game reads", revision >> 16);
        return std::nullopt;
    }
    // Each text needs an 8-byte entry in both tables, so a file of 1600 bytes cannot hold more
    // than 100. Checking this first keeps a false count from driving the loop.
    if (count > bytes.size() / 16) {
        why = fmt::format("it claims {} texts, more than the file can hold", count);
        return std::nullopt;
    }
    Catalogue cat;
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view key, value;
        if (!mo.string(originals, i, key) || !mo.string(translations, i, value)) {
            why = fmt::format("text {} lies outside the file", i);
            return std::nullopt;
        }
        // The empty key holds the catalogue's header. It is not stored as an entry, so looking up
        // an empty text does not return the header.
        if (key.empty()) {
            cat.mLanguage = headerValue(value, "Language");
            std::string forms = headerValue(value, "Plural-Forms");
            if (!forms.empty()) {
                std::string bad;
                auto rule = PluralRule::parse(forms, &bad);
                if (!rule) {
                    why = fmt::format("its Plural-Forms cannot be read ({})", bad);
                    return std::nullopt;
                }
                cat.mPlural = *rule;
            }
            continue;
        }
        // "context \x04 English \0 English plural" -> key "context \x04 English".
        size_t nul = key.find('\0');
        // The plural English is cut off here, so an entry is stored under its context and singular
        // alone, which is what trn looks up.
        std::string_view english = key.substr(0, nul);
        std::string_view msgid = english.substr(
            english.find(CONTEXT_GLUE) == std::string_view::npos ? 0 : english.find(CONTEXT_GLUE) + 1);
        std::string_view plural = nul == std::string_view::npos ? std::string_view{} : key.substr(nul + 1);
        std::vector<std::string> forms = splitForms(value);
        // Placeholders come from the program: a translation that asks for others would show a
        // raw "{name}" (or lose a value), so the English is shown there instead.
        std::vector<std::string> want = placeholderNames(msgid);
        if (nul != std::string_view::npos) {
            std::vector<std::string> pl = placeholderNames(plural);
            want.insert(want.end(), pl.begin(), pl.end());
            // Joining two sorted lists does not give a sorted one, and the binary search below
            // needs it sorted.
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
        }
        bool same = true;
        for (const std::string& f : forms) {
            std::vector<std::string> got = placeholderNames(f);
            // A plural form may leave {count} out ("one ten"); it may not bring in a name of its own.
            for (const std::string& g : got)
                if (!std::binary_search(want.begin(), want.end(), g)) same = false;
            // A text without plural forms must use exactly the English names, so a translation of
            // "Hello {name}" that lacks {name} is dropped.
            if (nul == std::string_view::npos && got != want) same = false;
        }
        if (!same) {
            cat.mDropped.emplace_back(msgid);
            continue;
        }
        cat.mEntries.emplace(std::string(english), std::move(forms));
    }
    return cat;
}

std::optional<Catalogue> Catalogue::load(const std::string& path, std::string& why) {
    std::string bytes;
    if (!readRegularFile(path, MAX_CATALOGUE_BYTES, bytes, why)) return std::nullopt;
    return fromMo(bytes, why);
}

namespace {

// Must build the same key as the file uses, context then glue then English, or lookups would miss
// the entries fromMo stored. An empty context adds no glue.
std::string entryKey(std::string_view context, std::string_view msgid) {
    std::string key;
    if (!context.empty()) {
        key.reserve(context.size() + 1 + msgid.size());
        key.append(context);
        key.push_back(CONTEXT_GLUE);
    }
    key.append(msgid);
    return key;
}

}  // namespace

// An empty translation counts as untranslated and gives null, so the caller shows its English
// text. The pointer refers into the catalogue and must not outlive it.
const std::string* Catalogue::find(std::string_view context, std::string_view msgid) const {
    auto it = mEntries.find(entryKey(context, msgid));
    if (it == mEntries.end() || it->second.empty() || it->second.front().empty()) return nullptr;
    return &it->second.front();
}

const std::string* Catalogue::findPlural(std::string_view context, std::string_view singular,
                                         int form) const {
    auto it = mEntries.find(entryKey(context, singular));
    // A translation may carry fewer forms than its plural rule declares; a missing form gives null
    // rather than another form.
    if (it == mEntries.end() || form < 0 || static_cast<size_t>(form) >= it->second.size()) return nullptr;
    const std::string& text = it->second[static_cast<size_t>(form)];
    return text.empty() ? nullptr : &text;
}

// ---- lookups ---------------------------------------------------------------------------------------

namespace {

// Held in a function so that it is built on first use, whatever order static objects are
// initialised in.
std::shared_ptr<const Catalogue>& active() {
    static std::shared_ptr<const Catalogue> catalogue;
    return catalogue;
}

}  // namespace

// Passing null goes back to the English texts. The previous catalogue is freed if nobody else
// shares it, which ends the life of pointers obtained from activeCatalogue().
void setActiveCatalogue(std::shared_ptr<const Catalogue> catalogue) {
    active() = std::move(catalogue);
}

const Catalogue* activeCatalogue() {
    return active().get();
}

std::string tr(const char* msgid, TextArgs args) {
    return trp("", msgid, args);
}

// The context separates equal English texts that need different translations; it is used for the
// lookup and is not shown.
std::string trp(const char* context, const char* msgid, TextArgs args) {
    const std::string* found = active() ? active()->find(context, msgid) : nullptr;
    std::string_view text = found ? std::string_view(*found) : std::string_view(msgid);
    // Without arguments the text is returned untouched, so doubled braces stay doubled; with
    // arguments they are reduced to one.
    return args.size() == 0 ? std::string(text) : fillPlaceholders(text, args);
}

std::string trn(const char* singular, const char* plural, int64_t n, TextArgs args) {
    const Catalogue* cat = active().get();
    // Rules count whole numbers; a negative count takes the form of its size.
    uint64_t magnitude = n < 0 ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // Without a translated form the choice falls back to the English rule on the magnitude, so -1
    // takes the singular and 0 the plural.
    const std::string* found =
        cat ? cat->findPlural("", singular, cat->plural().formFor(magnitude)) : nullptr;
    std::string_view text =
        found ? std::string_view(*found) : std::string_view(magnitude == 1 ? singular : plural);
    // A {count} supplied by the caller takes precedence over the number formatted here, for
    // instance to show it in another style.
    bool hasCount = std::any_of(args.begin(), args.end(), [](const auto& a) { return a.first == "count"; });
    if (hasCount) return fillPlaceholders(text, args);
    const std::string count = formatNumber(n);
    // The argument list cannot be extended in place, hence the copy. Its entries are views, so the
    // count string must stay alive until fill() returns.
    std::vector<Arg> all(args.begin(), args.end());
    all.emplace_back("count", count);
    return fill(text, all.data(), all.data() + all.size());
}

}  // namespace platform
