#pragma once
// What the player reads, in the player's language: gettext catalogues (.po files under po/,
// compiled to .mo at build time) looked up by their English text.
//
//   label->setText(platform::tr("PLAY"));
//   platform::tr("{name} will take the first turn", {{"name", seat.mName}});
//   platform::trn("{count} ten", "{count} tens", tens);        // {count}: tens, in the language's digits
//   platform::trp("result table", "Hands");                   // the same English, told apart
//
// A text is always whole in the catalogue, with named placeholders where values go, so a
// translator can put them where the language wants them; nothing shown is built by joining
// pieces. Texts kept in tables are marked with trMark() where they are written and looked up
// with tr() where they are shown. scripts and tests find every text by these names (xgettext
// keywords tr, trn:1,2, trp:1c,2, trMark).
//
// Without a catalogue (English, or one that could not be read) every lookup gives the English.
// One thread (the frame loop's) looks texts up and changes the language.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Values for the placeholders of one text, by name ("chips" fills "{chips}").
using TextArgs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The English text looked up in the active catalogue, its placeholders filled.
std::string tr(const char* msgid, TextArgs args = {});
inline std::string tr(const std::string& msgid, TextArgs args = {}) {
    return tr(msgid.c_str(), args);
}
// The same, for an English text that means different things in different places.
std::string trp(const char* context, const char* msgid, TextArgs args = {});
// A text that depends on a count: the language's plural rule picks the form. {count} is n in the
// language's digits unless args give it.
std::string trn(const char* singular, const char* plural, int64_t n, TextArgs args = {});
// Marks a text for the catalogue where it is written down; tr() looks it up where it is shown.
constexpr const char* trMark(const char* msgid) {
    return msgid;
}

// Fills "{name}" placeholders from args; "{{" and "}}" stand for braces. A placeholder args do
// not name stays as it is.
std::string fillPlaceholders(std::string_view text, TextArgs args);
// The placeholder names a text uses, sorted, each once ("{chips} of {name}" -> chips, name).
std::vector<std::string> placeholderNames(std::string_view text);

// A gettext plural rule ("nplurals=2; plural=(n > 1);"): the C expression of the header's
// Plural-Forms, evaluated for a count.
class PluralRule {
  public:
    // English's rule: one form for 1, the other for everything else.
    PluralRule();
    // Reads a Plural-Forms value; nullopt (and `why`) when it is not one.
    static std::optional<PluralRule> parse(std::string_view pluralForms, std::string* why = nullptr);
    int count() const { return mForms; }
    // The form for n, from 0 to count() - 1 (an index the rule puts outside counts as 0).
    int formFor(uint64_t n) const;

    struct Node;

  private:
    int mForms = 2;
    std::shared_ptr<const std::vector<Node>> mNodes;  // empty: English's rule
    int mRoot = -1;
};

// One language's texts, read from a compiled catalogue (.mo).
class Catalogue {
  public:
    // Reads a .mo file's bytes. Anything malformed (offsets outside the file, a bad plural rule)
    // gives nullopt and the reason; a translation whose placeholders differ from its English is
    // left out (listed in dropped()), so the player reads the English there.
    static std::optional<Catalogue> fromMo(std::string_view bytes, std::string& why);
    static std::optional<Catalogue> load(const std::string& path, std::string& why);

    // The translation, or null when the catalogue has none.
    const std::string* find(std::string_view context, std::string_view msgid) const;
    // Form `form` of a plural translation, or null.
    const std::string* findPlural(std::string_view context, std::string_view singular, int form) const;
    const PluralRule& plural() const { return mPlural; }
    // The header's "Language:" value ("hi"), empty when it names none.
    const std::string& language() const { return mLanguage; }
    size_t size() const { return mEntries.size(); }
    const std::vector<std::string>& dropped() const { return mDropped; }

  private:
    // Key: context, '\x04', English (singular); value: the forms.
    std::map<std::string, std::vector<std::string>, std::less<>> mEntries;
    PluralRule mPlural;
    std::string mLanguage;
    std::vector<std::string> mDropped;
};

// The catalogue every lookup uses; none: English. Set by the language choice (language.h).
void setActiveCatalogue(std::shared_ptr<const Catalogue> catalogue);
const Catalogue* activeCatalogue();

}  // namespace platform
