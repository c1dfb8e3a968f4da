// The catalogue lookup: plural rules, placeholders, reading compiled catalogues (good and
// damaged), and the lookups the screens make.
#include "platform/catalogue.h"

#include <gtest/gtest.h>
#include <unicode/plurrule.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/language.h"
#include "platform/log.h"

using platform::Catalogue;
using platform::PluralRule;

namespace {

// A compiled catalogue (.mo) of the given entries (key, translation), the header first; no hash
// table, which readers may ignore.
std::string moBytes(std::vector<std::pair<std::string, std::string>> entries) {
    // The .mo format wants its originals in byte order so that readers can search by halves.
    // Sorting also puts the header first, since its key is the empty string.
    std::sort(entries.begin(), entries.end());
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // Seven 32-bit words come first (28 bytes), then two tables of 8 bytes an entry (length,
    // offset), then the strings. With two entries the originals' table is at 28, the translations'
    // at 44 and the strings start at 60.
    const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
    // Zero-filled, so the words not put below (the format revision at 4, the hash table's size and
    // offset at 20 and 24) read as 0.
    std::string out(strings, '\0');
    // Writes in this machine's byte order. The address is taken afresh at each call, because the
    // appends below may move the string's buffer.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    put(0, 0x950412de);
    put(8, n);
    put(12, originals);
    put(16, translations);
    for (uint32_t i = 0; i < n; ++i) {
        put(originals + 8 * i, static_cast<uint32_t>(entries[i].first.size()));
        // The offset is the end of the string so far, so it must be put before the text is
        // appended. The length leaves out the closing NUL.
        put(originals + 8 * i + 4, static_cast<uint32_t>(out.size()));
        out += entries[i].first;
        out.push_back('\0');
    }
    // Goes through the entries in the same order as the originals, since a key and its translation
    // are paired only by their index in the two tables.
    for (uint32_t i = 0; i < n; ++i) {
        put(translations + 8 * i, static_cast<uint32_t>(entries[i].second.size()));
        put(translations + 8 * i + 4, static_cast<uint32_t>(out.size()));
        out += entries[i].second;
        out.push_back('\0');
    }
    return out;
}

// The translation of the empty key, which is where a catalogue states its language and plural
// rule. The defaults are Hindi's.
std::string header(const std::string& plural = "nplurals=2; plural=(n > 1);",
                   const std::string& lang = "hi") {
    return "Content-Type: text/plain; charset=UTF-8\nLanguage: " + lang + "\nPlural-Forms: " + plural + "\n";
}

// Joins forms as .mo files do, with a NUL between them; it serves for the key (singular, plural)
// and for the translation (form 0, form 1). The NUL is built by count because a "\0" literal would
// convert to an empty string.
std::string plural(const std::string& one, const std::string& other) {
    return one + std::string(1, '\0') + other;
}

// Activates a catalogue for one test and puts English back after it.
struct ActiveCatalogue {
    // Makes a copy of the catalogue the active one, so lookups do not depend on how long the
    // test's own object lives.
    explicit ActiveCatalogue(const Catalogue& c) {
        platform::setActiveCatalogue(std::make_shared<Catalogue>(c));
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so the next
    // test does not inherit the catalogue.
    ~ActiveCatalogue() { platform::setActiveCatalogue(nullptr); }
};

}  // namespace

TEST(PluralRule, EvaluatesTheRulesOfTheLanguagesAndOthers) {
    struct Case {
        const char* forms;
        std::vector<std::pair<uint64_t, int>> expect;  // n -> form
    };
    // Two worked by hand. Russian 111 ends in 1, but 111%100 is 11, so form 0 is out; its last
    // digit is not 2 to 4 either, which leaves form 2. In the spaced rule, 3*2/4 is 1 in whole
    // numbers, giving form 1, while 4*2/4 is 2, giving form 2.
    const Case cases[] = {
        // Hindi and Gujarati: 0 and 1 take the singular; Marathi and English: only 1.
        {"nplurals=2; plural=(n > 1);", {{0, 0}, {1, 0}, {2, 1}, {13, 1}, {10000, 1}}},
        {"nplurals=2; plural=(n != 1);", {{0, 1}, {1, 0}, {2, 1}, {21, 1}}},
        // Russian: one, few, many.
        {"nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : "
         "2);",
         {{1, 0}, {21, 0}, {11, 2}, {2, 1}, {24, 1}, {12, 2}, {5, 2}, {111, 2}, {101, 0}}},
        // Arabic: six forms.
        {"nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : "
         "5);",
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 3}, {11, 4}, {99, 4}, {100, 5}, {102, 5}, {103, 3}}},
        {"nplurals=1; plural=0;", {{0, 0}, {1, 0}, {7, 0}}},
        // Operators gettext allows, and spacing it tolerates.
        {"nplurals = 3 ; plural = !(n - 1) ? 0 : n*2/4 <= 1 ? 1 : 2 ;", {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        // A rule that names a form it does not have gives form 0; one that divides by zero too.
        {"nplurals=2; plural=n;", {{0, 0}, {1, 1}, {5, 0}}},
        {"nplurals=2; plural=(n/0);", {{0, 0}, {9, 0}}},
    };
    for (const Case& c : cases) {
        std::string why;
        auto rule = PluralRule::parse(c.forms, &why);
        ASSERT_TRUE(rule) << c.forms << ": " << why;
        for (auto [n, form] : c.expect) EXPECT_EQ(rule->formFor(n), form) << c.forms << " n=" << n;
    }
    // A rule that was not parsed from anything is English's: two forms, the singular for 1 alone.
    PluralRule english;
    EXPECT_EQ(english.formFor(1), 0);
    EXPECT_EQ(english.formFor(0), 1);
    EXPECT_EQ(english.count(), 2);
}

TEST(PluralRule, RefusesWhatIsNotARule) {
    // Well formed apart from its 500 nested brackets, so it is the depth that gets it refused. The
    // string must outlive the array below, which holds only a pointer into it.
    const std::string deep =
        "nplurals=2; plural=" + std::string(500, '(') + "n" + std::string(500, ')') + ";";
    // Roughly one defect each: a missing half, a count of forms that is zero, not a number or too
    // large, a missing operand, bracket or ":" branch, text left over, a variable other than n,
    // and a number that does not fit in 64 bits.
    const char* bad[] = {
        "",
        "plural=(n > 1);",
        "nplurals=2;",
        "nplurals=0; plural=0;",
        "nplurals=x; plural=0;",
        "nplurals=99; plural=0;",
        "nplurals=2; plural=(n > );",
        "nplurals=2; plural=(n > 1;",
        "nplurals=2; plural=n ? 1;",
        "nplurals=2; plural=n > 1 junk;",
        "nplurals=2; plural=m;",
        "nplurals=2; plural=99999999999999999999999;",
        deep.c_str(),
    };
    for (const char* text : bad) {
        std::string why;
        EXPECT_FALSE(PluralRule::parse(text, &why)) << "'" << text << "'";
        EXPECT_FALSE(why.empty()) << text;
    }
}

// The rule each catalogue's header gives is CLDR's, as ICU has it: 0 and 1 are singular in Hindi
// and Gujarati, only 1 in Marathi.
TEST(PluralRule, TheCataloguesAgreeWithIcu) {
    for (const char* lang : {"hi", "gu", "mr"}) {
        std::string why;
        // Reads the catalogue from the build folder, so the .mo files must have been compiled
        // before this test runs.
        auto cat =
            Catalogue::load(std::string(MINDI_BINARY_DIR) + "/locale/" + lang + "/LC_MESSAGES/mindi.mo", why);
        ASSERT_TRUE(cat) << lang << ": " << why;
        UErrorCode status = U_ZERO_ERROR;
        // The caller owns the rules ICU returns, hence the unique_ptr.
        std::unique_ptr<icu::PluralRules> icu(icu::PluralRules::forLocale(icu::Locale(lang), status));
        ASSERT_TRUE(U_SUCCESS(status)) << lang;
        for (int32_t n = 0; n <= 1000; ++n) {
            std::string keyword;
            icu->select(n).toUTF8String(keyword);
            // ICU answers with a keyword and the catalogue with a form number. These three
            // languages have just "one" and "other", so "one" is form 0 and anything else form 1.
            EXPECT_EQ(cat->plural().formFor(static_cast<uint64_t>(n)), keyword == "one" ? 0 : 1)
                << lang << " n=" << n << " (ICU: " << keyword << ")";
        }
    }
}

TEST(Placeholders, AreFilledByName) {
    struct Case {
        const char* text;
        const char* expect;
    };
    // Doubled braces stand for a single one. An unknown name, a name with spaces, empty braces and
    // an unclosed brace all stay as they were written.
    const Case cases[] = {
        {"{name} will take the first turn", "Lily will take the first turn"},
        {"{chips} chips for {name}", "1,00,000 chips for Lily"},
        {"{name}, {name}!", "Lily, Lily!"},
        {"{{name}} is written so", "{name} is written so"},
        {"a }} and a {{", "a } and a {"},
        {"{missing} stays", "{missing} stays"},
        {"{not a name} stays", "{not a name} stays"},
        {"{} and {", "{} and {"},
        {"ends with {name", "ends with {name"},
        {"no placeholders", "no placeholders"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::fillPlaceholders(c.text, {{"name", "Lily"}, {"chips", "1,00,000"}}), c.expect)
            << c.text;
    // A value is never read as a placeholder itself.
    EXPECT_EQ(platform::fillPlaceholders("{a} {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} x");
    // A name used twice is listed once, and the one in doubled braces is not a placeholder.
    EXPECT_EQ(platform::placeholderNames("{chips} of {name}, {{not}} {chips}"),
              (std::vector<std::string>{"chips", "name"}));
}

TEST(Catalogue, ReadsTextsContextsAndPlurals) {
    std::string why;
    // The byte 4 between a context and its text is gettext's separator. The escape ends there only
    // because "H" is no hex digit; a text starting with A to F would be swallowed into it.
    auto cat = Catalogue::fromMo(
        moBytes({{"", header()},
                 {"PLAY", "खेलें"},
                 {"result table\x04Hands", "हाथ"},
                 {plural("{count} ten", "{count} tens"), plural("{count} दहला", "{count} दहले")},
                 {"Untranslated", ""}}),
        why);
    ASSERT_TRUE(cat) << why;
    EXPECT_EQ(cat->language(), "hi");
    EXPECT_EQ(cat->size(), 4u);
    ASSERT_TRUE(cat->find("", "PLAY"));
    EXPECT_EQ(*cat->find("", "PLAY"), "खेलें");
    // This text exists only under its context, so looking it up without one finds nothing.
    EXPECT_EQ(cat->find("", "Hands"), nullptr);
    EXPECT_EQ(*cat->find("result table", "Hands"), "हाथ");
    // An empty translation counts as none, which is what lets tr() fall back to the English below.
    EXPECT_EQ(cat->find("", "Untranslated"), nullptr);
    // The last argument is the form's index, not the number being counted: form 1 is the plural,
    // and form 2 does not exist under Hindi's rule.
    EXPECT_EQ(*cat->findPlural("", "{count} ten", 1), "{count} दहले");
    EXPECT_EQ(cat->findPlural("", "{count} ten", 2), nullptr);

    ActiveCatalogue on(*cat);
    EXPECT_EQ(platform::tr("PLAY"), "खेलें");
    EXPECT_EQ(platform::tr("Not in it"), "Not in it");
    EXPECT_EQ(platform::tr("Untranslated"), "Untranslated");
    EXPECT_EQ(platform::trp("result table", "Hands"), "हाथ");
    EXPECT_EQ(platform::trp("elsewhere", "Hands"), "Hands");
    // Hindi's rule: 0 and 1 singular.
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", 0), "0 दहला");
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", 1), "1 दहला");
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", 3), "3 दहले");
    // A "count" the caller gives replaces the digits in the text, while the number 3 still chooses
    // the form.
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", 3, {{"count", "three"}}), "three दहले");
    // With no entry for this key, the English texts are used.
    EXPECT_EQ(platform::trn("{count} hand", "{count} hands", 2), "2 hands");
}

TEST(Catalogue, WithoutOneTheEnglishIsShown) {
    platform::setActiveCatalogue(nullptr);
    EXPECT_EQ(platform::tr("PLAY"), "PLAY");
    EXPECT_EQ(platform::tr("{name} will take the first turn", {{"name", "Lily"}}),
              "Lily will take the first turn");
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", 1), "1 ten");
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", 0), "0 tens");
    // Minus one takes the singular. Turned straight into the unsigned number formFor() takes, it
    // would be huge and give the plural.
    EXPECT_EQ(platform::trn("{count} ten", "{count} tens", -1), "-1 ten");
}

TEST(Catalogue, LeavesOutTranslationsWithOtherPlaceholders) {
    std::string why;
    // Dropped are the first (a renamed placeholder), the second (a lost one) and the plural of
    // "ten" (an added {x}); the other two are kept.
    auto cat = Catalogue::fromMo(
        moBytes({{"", header()},
                 {"{name} will take the first turn", "{naam} पहली चाल चलेगा"},
                 {"{chips} chips", "चिप्स"},
                 {"Good {name}", "अच्छा {name}"},
                 {plural("{count} ten", "{count} tens"), plural("एक दहला", "{count} {x} दहले")},
                 {plural("{count} hand", "{count} hands"), plural("एक हाथ", "{count} हाथ")}}),
        why);
    ASSERT_TRUE(cat) << why;
    EXPECT_EQ(cat->find("", "{name} will take the first turn"), nullptr);
    EXPECT_EQ(cat->find("", "{chips} chips"), nullptr);
    ASSERT_TRUE(cat->find("", "Good {name}"));
    // Form 0 alone would pass, but the stray {x} in form 1 drops the whole entry, so that one
    // number is not translated while another is not.
    EXPECT_EQ(cat->findPlural("", "{count} ten", 0), nullptr);
    // A plural form may say "one" in words instead of {count}.
    EXPECT_EQ(*cat->findPlural("", "{count} hand", 0), "एक हाथ");
    EXPECT_EQ(cat->dropped().size(), 3u);
    ActiveCatalogue on(*cat);
    EXPECT_EQ(platform::tr("{name} will take the first turn", {{"name", "Lily"}}),
              "Lily will take the first turn");
}

TEST(Catalogue, RefusesDamagedFiles) {
    const std::string good = moBytes({{"", header()}, {"PLAY", "खेलें"}});
    // Gives a copy of the good file with one 32-bit word overwritten, so each case differs from a
    // readable file in a single field.
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offsets 4, 8 and 12 are the revision, the number of texts and the originals' table. The
    // table starts at 28 with the header's entry, so PLAY's length is at 36 and its offset at 40.
    // Cutting to 40 bytes keeps the leading words but breaks the tables, which run to 60.
    const Case cases[] = {
        {"empty", ""},
        {"text", "msgid \"PLAY\"\nmsgstr \"x\"\n"},
        {"cut short", good.substr(0, 40)},
        {"cut before the last NUL", good.substr(0, good.size() - 1)},
        {"a format from the future", with(4, 0x00050000)},
        {"more texts than bytes", with(8, 0x7fffffff)},
        {"a table outside the file", with(12, 0x7ffffff0)},
        {"a string outside the file", with(28 + 8 + 4, 0x7ffffff0)},
        {"a string longer than the file", with(28 + 8, 0x7ffffff0)},
        {"a bad plural rule", moBytes({{"", header("nplurals=2; plural=(n >")}, {"PLAY", "x"}})},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Catalogue::fromMo(c.bytes, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The same file the other way round (a big-endian writer's) reads alike.
    std::string swapped = good;
    // Swaps the seven leading words and both tables of two entries, 60 bytes in all. The strings
    // after them are plain bytes and have no byte order.
    for (size_t at = 0; at < 28 + 16 * 2; at += 4) {
        uint32_t v;
        std::memcpy(&v, &swapped[at], 4);
        v = __builtin_bswap32(v);
        std::memcpy(&swapped[at], &v, 4);
    }
    std::string why;
    auto cat = Catalogue::fromMo(swapped, why);
    ASSERT_TRUE(cat) << why;
    EXPECT_EQ(*cat->find("", "PLAY"), "खेलें");
}

TEST(Language, ALanguageWithoutACatalogueIsShownInEnglish) {
    platform::LogCapture log;
    // The catalogue folder is shared by the whole process, so it is kept here and put back at the
    // end.
    const std::string folder = platform::catalogueFolder();
    platform::setCatalogueFolder("/nonexistent/locale");
    // A known language is accepted even if its catalogue cannot be read: it becomes the current
    // one, with no active catalogue and a warning in the log.
    EXPECT_TRUE(platform::setLanguage("gu"));
    EXPECT_EQ(platform::currentLanguage(), "gu");
    EXPECT_EQ(platform::activeCatalogue(), nullptr);
    EXPECT_EQ(platform::tr("PLAY"), "PLAY");
    bool warned = false;
    for (const std::string& l : log.lines())
        warned = warned ||
                 l.find("cannot read the Gujarati catalogue /nonexistent/locale/gu/LC_MESSAGES/mindi.mo") !=
                     std::string::npos;
    EXPECT_TRUE(warned);
    // An unknown code is refused, and the language set before stays.
    EXPECT_FALSE(platform::setLanguage("xx"));
    EXPECT_EQ(platform::currentLanguage(), "gu");

    platform::setCatalogueFolder(std::string(MINDI_BINARY_DIR) + "/locale");
    EXPECT_TRUE(platform::setLanguage("hi"));
    ASSERT_NE(platform::activeCatalogue(), nullptr);
    EXPECT_EQ(platform::activeCatalogue()->language(), "hi");
    // English is the language of the keys themselves, so choosing it clears the active catalogue.
    EXPECT_TRUE(platform::setLanguage("en"));
    EXPECT_EQ(platform::activeCatalogue(), nullptr);
    platform::setCatalogueFolder(folder);
}
