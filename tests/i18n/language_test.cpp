// Which language a run shows (environment, browser list, stored choice, --lang) and how numbers
// are written in each.
#include "platform/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/options.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/prefs.h"

namespace {

// Checks the choice of language and the writing of numbers mostly as plain functions, with inputs
// from tables or short lists. The environment is a map handed in through a reader, so the
// process's own variables play no part. A few tests use shared state instead: the log through a
// capture, and the single preferences store, which the test that writes to it empties again.
platform::EnvironmentReader env(std::map<std::string, std::string> vars) {
    // The map moves into the lambda, so the pointers it returns stay valid for as long as the
    // reader lives. A name that is not in the map gives null, as getenv does.
    return [vars = std::move(vars)](const char* name) -> const char* {
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

}  // namespace

TEST(Language, ComesFromTheEnvironmentAsGettextReadsIt) {
    struct Case {
        std::map<std::string, std::string> vars;
        const char* expect;
    };
    // Territory, encoding and modifier are ignored, and so is case: "mr_IN.utf8@devanagari" and
    // "MR" both give mr. In "fr:de:mr_IN:gu" the first two are passed over and mr wins before gu
    // is reached. A LANGUAGE of "fr:de" ends in English and does not fall back to the Hindi in
    // LANG.
    const Case cases[] = {
        {{}, "en"},
        {{{"LANG", "gu_IN.UTF-8"}}, "gu"},
        {{{"LANG", "hi_IN"}}, "hi"},
        {{{"LANG", "mr_IN.utf8@devanagari"}}, "mr"},
        {{{"LANG", "MR"}}, "mr"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", "fr_FR.UTF-8"}}, "en"},
        // LC_ALL before LC_MESSAGES before LANG; the first that is set decides.
        {{{"LANG", "hi_IN.UTF-8"}, {"LC_MESSAGES", "gu_IN.UTF-8"}}, "gu"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LC_MESSAGES", "gu_IN.UTF-8"}, {"LC_ALL", "mr_IN.UTF-8"}}, "mr"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}}, "en"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LC_ALL", ""}}, "hi"},
        // LANGUAGE, a list, is read first: its first language the game speaks.
        {{{"LANG", "hi_IN.UTF-8"}, {"LANGUAGE", "gu"}}, "gu"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LANGUAGE", "fr:de:mr_IN:gu"}}, "mr"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LANGUAGE", "fr:de"}}, "en"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LANGUAGE", "en_GB:gu"}}, "en"},
        {{{"LANG", "hi_IN.UTF-8"}, {"LANGUAGE", ""}}, "hi"},
        {{{"LANGUAGE", "::gu::"}}, "gu"},
    };
    for (const Case& c : cases) {
        // Spells out the variables of the case, so a failure names the row of the table it came
        // from.
        std::string shown;
        for (const auto& [k, v] : c.vars) shown += k + "=" + v + " ";
        EXPECT_EQ(platform::languageFromEnvironment(env(c.vars)), c.expect) << shown;
    }
}

TEST(Language, ComesFromTheBrowsersList) {
    EXPECT_EQ(platform::languageFromList({"gu-IN", "en-GB"}), "gu");
    EXPECT_EQ(platform::languageFromList({"fr-FR", "de", "mr"}), "mr");
    // English counts as a match like the others, so the search stops there and never reaches hi.
    EXPECT_EQ(platform::languageFromList({"en-US", "hi"}), "en");
    EXPECT_EQ(platform::languageFromList({"fr"}), "en");
    EXPECT_EQ(platform::languageFromList({}), "en");
}

TEST(Language, TheRunsChoiceThenTheStoredOneThenTheSystems) {
    platform::LogCapture log;
    EXPECT_EQ(platform::chooseLanguage("mr", "gu", "hi"), "mr");
    EXPECT_EQ(platform::chooseLanguage("", "gu", "hi"), "gu");
    EXPECT_EQ(platform::chooseLanguage("", "", "hi"), "hi");
    EXPECT_EQ(platform::chooseLanguage("", "", "fr"), "en");
    // A system language the game does not speak turns into English silently; only a bad stored
    // choice is worth a warning.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(platform::chooseLanguage("", "klingon\n", "hi"), "hi");
    ASSERT_EQ(log.lines().size(), 1u);
    // The line break in the stored value is logged as a backslash and an n, which keeps the
    // warning on one line.
    EXPECT_EQ(log.lines()[0],
              "settings: stored language 'klingon\\n' is not one the game speaks; using the system's");
}

TEST(Language, TheStoredChoiceLivesInTheProgressStore) {
    platform::PrefsStore& store = platform::PrefsStore::instance();
    store.open("");
    EXPECT_EQ(platform::storedLanguage(), "");
    platform::storeLanguage("gu");
    EXPECT_EQ(store.getString("language"), "gu");
    EXPECT_EQ(platform::storedLanguage(), "gu");
    // The store is shared by the whole process, so gu must not stay behind for later tests.
    store.deleteAll();
}

TEST(Language, EveryLanguageHasItsNameInItsOwnScript) {
    const auto& all = platform::supportedLanguages();
    // ASSERT, because the next line indexes the list. A language added to the game changes this
    // count.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_STREQ(all[0].code, "en");
    EXPECT_STREQ(platform::findLanguage("gu")->nativeName, "ગુજરાતી");
    EXPECT_EQ(platform::findLanguage("mr")->script, platform::Script::Devanagari);
    // An unknown code gives null, so callers with a code from outside must check before using the
    // result.
    EXPECT_EQ(platform::findLanguage("xx"), nullptr);
}

TEST(LangFlag, ChoosesTheLanguageOfOneRun) {
    auto ok = app::parseOptions({"--lang", "gu"});
    EXPECT_TRUE(ok.run);
    EXPECT_EQ(ok.options.mLang, "gu");
    auto bad = app::parseOptions({"--lang", "fr"});
    EXPECT_FALSE(bad.run);
    EXPECT_EQ(bad.exitCode, 2);
    // The refusal has to fit on one line and list the codes that would be accepted.
    EXPECT_EQ(bad.message.find('\n'), std::string::npos) << bad.message;
    EXPECT_NE(bad.message.find("en, hi, gu or mr"), std::string::npos) << bad.message;
    EXPECT_FALSE(app::parseOptions({"--lang"}).run);
}

TEST(Numbers, AreWrittenInEachLanguagesWay) {
    using platform::NumberStyle;
    struct Case {
        const char* lang;
        int64_t value;
        NumberStyle style;
        const char* expect;
    };
    // In Indian grouping 12345678 splits from the right into 678, 45, 23 and 1, giving
    // 1,23,45,678. Marathi changes its digits in both styles, not just the grouped one. INT64_MIN
    // is here because its positive counterpart does not fit in int64_t, so simply negating it
    // would overflow. An unknown code is written the English way.
    const Case cases[] = {
        {"en", 100000, NumberStyle::Grouped, "100,000"},
        {"en", 10500, NumberStyle::Grouped, "10,500"},
        {"en", 10500, NumberStyle::Plain, "10500"},
        {"en", -2500, NumberStyle::Grouped, "-2,500"},
        {"en", 999, NumberStyle::Grouped, "999"},
        // Indian grouping: the last three digits, then twos.
        {"hi", 100000, NumberStyle::Grouped, "1,00,000"},
        {"hi", 12345678, NumberStyle::Grouped, "1,23,45,678"},
        {"hi", 10500, NumberStyle::Plain, "10500"},
        {"gu", 100000, NumberStyle::Grouped, "1,00,000"},
        {"gu", 1000, NumberStyle::Grouped, "1,000"},
        // Marathi writes Devanagari digits.
        {"mr", 100000, NumberStyle::Grouped, "१,००,०००"},
        {"mr", 10500, NumberStyle::Plain, "१०५००"},
        {"mr", 0, NumberStyle::Plain, "०"},
        {"en", INT64_MIN, NumberStyle::Plain, "-9223372036854775808"},
        {"xx", 100000, NumberStyle::Grouped, "100,000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::formatNumberIn(c.lang, c.value, c.style), c.expect) << c.lang << " " << c.value;
}
