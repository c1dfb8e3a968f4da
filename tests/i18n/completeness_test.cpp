// Every catalogue against the texts of the program (the template the build collects from the
// sources, the desktop entry and the AppStream file): none missing or left fuzzy, none stale, and
// every translation with the placeholders of its English.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/po_file.h"
#include "platform/catalogue.h"

namespace {

std::vector<std::string> languages() {
    std::ifstream in(std::string(MINDI_SOURCE_DIR) + "/po/LINGUAS");
    std::vector<std::string> out;
    for (std::string code; in >> code;) out.push_back(code);
    return out;
}

// Names an entry in a report: [result table] "Hands" with a context, plain "PLAY" without one.
std::string shown(const potest::PoEntry& e) {
    return (e.context.empty() ? "" : "[" + e.context + "] ") + "\"" + e.msgid + "\"";
}

// The problems of one catalogue, a line each.
std::vector<std::string> problems(const potest::PoFile& pot, const potest::PoFile& po,
                                  const std::string& lang) {
    // Faults are collected rather than stopping at the first, so one run tells a translator
    // everything to mend. The first loop goes from template to catalogue, the last one from
    // catalogue to template.
    std::vector<std::string> out;
    // The line break is part of the search, so a header saying hi_IN does not pass for hi.
    if (po.header.find("Language: " + lang + "\n") == std::string::npos)
        out.push_back("its header does not say \"Language: " + lang + "\"");
    if (po.header.find("Plural-Forms: ") == std::string::npos)
        out.push_back("its header has no Plural-Forms");
    // Filled for missing entries as well, and used by the last loop to tell which translations are
    // stale.
    std::set<std::string> wanted;
    for (const potest::PoEntry& e : pot.entries) {
        wanted.insert(e.key());
        const potest::PoEntry* t = po.find(e.key());
        if (!t) {
            out.push_back("missing: " + shown(e));
            continue;
        }
        const std::string at = lang + ".po:" + std::to_string(t->line) + ": ";
        if (!t->translated()) out.push_back(at + "not translated: " + shown(e));
        if (t->fuzzy) out.push_back(at + "fuzzy (the English changed; check the translation): " + shown(e));
        if (e.plural != t->plural)
            out.push_back(at + "the English plural differs from the program's: " + shown(e));
        // Two is fixed here and not read from Plural-Forms, so adding a language with another
        // number of forms means changing this check.
        if (!e.plural.empty() && t->forms.size() != 2)
            out.push_back(at + "needs " + std::to_string(2) + " plural forms: " + shown(e));
        // The same placeholders as the English; a plural form may leave {count} out ("one ten").
        std::vector<std::string> english = platform::placeholderNames(e.msgid + " " + e.plural);
        for (const std::string& form : t->forms) {
            // Without this an empty form would also be reported for lacking its placeholders.
            if (form.empty()) continue;
            std::vector<std::string> got = platform::placeholderNames(form);
            std::vector<std::string> want = english;
            // Worked on a copy for each form, so leaving {count} out of one does not excuse the
            // next. For "{count} ten" the form "एक दहला" has no names and count is taken from the
            // wanted list, so both are empty and agree; "{count} दहले" keeps count on both sides.
            if (!e.plural.empty() && std::find(got.begin(), got.end(), "count") == got.end())
                want.erase(std::remove(want.begin(), want.end(), "count"), want.end());
            // Whole lists are compared, so an extra name is a fault just as a missing one is. A
            // translation with {naam} for {name} fails here, since nothing would fill it in.
            if (got != want) {
                std::string g, w;
                for (const std::string& n : got) g += "{" + n + "}";
                for (const std::string& n : want) w += "{" + n + "}";
                out.push_back(at + "placeholders " + (g.empty() ? "(none)" : g) + " where the English has " +
                              (w.empty() ? "(none)" : w) + ": " + shown(e));
            }
        }
    }
    for (const potest::PoEntry& t : po.entries)
        if (!wanted.count(t.key()))
            out.push_back(lang + ".po:" + std::to_string(t.line) +
                          ": stale (the program no longer shows it; remove it or mark it #~): " + shown(t));
    return out;
}

}  // namespace

TEST(Catalogues, HoldEveryTextOfTheProgramWithItsPlaceholders) {
    const potest::PoFile pot = potest::readPo(std::string(MINDI_BINARY_DIR) + "/po/mindi.pot");
    ASSERT_TRUE(pot.ok) << pot.error;
    // A template short of texts would leave little to be found missing, so its size is checked
    // before the catalogues are.
    ASSERT_GT(pot.entries.size(), 50u) << "the template holds too few texts: is the collection broken?";
    const std::vector<std::string> langs = languages();
    // The order counts too. A language added to LINGUAS has to be added here.
    ASSERT_EQ(langs, (std::vector<std::string>{"hi", "gu", "mr"}));
    for (const std::string& lang : langs) {
        const potest::PoFile po = potest::readPo(std::string(MINDI_SOURCE_DIR) + "/po/" + lang + ".po");
        ASSERT_TRUE(po.ok) << po.error;
        std::string report;
        // All problems of a catalogue go into one message. EXPECT lets the loop go on to the next
        // language, while a file that cannot be read ends the test.
        for (const std::string& p : problems(pot, po, lang)) report += "\n  " + p;
        EXPECT_TRUE(report.empty())
            << "po/" << lang << ".po:" << report
            << "\n(cmake --build --preset dev --target po-update merges new texts in)";

        // What the program reads: every translation survives the compiled catalogue's checks.
        std::string why;
        auto cat = platform::Catalogue::load(
            std::string(MINDI_BINARY_DIR) + "/locale/" + lang + "/LC_MESSAGES/mindi.mo", why);
        ASSERT_TRUE(cat) << lang << ": " << why;
        EXPECT_TRUE(cat->dropped().empty()) << lang << ": " << cat->dropped().size() << " left out";
        // Guards against a catalogue compiled into another language's folder.
        EXPECT_EQ(cat->language(), lang);
    }
}

// The checks above catch what they should: a catalogue with each kind of fault.
TEST(Catalogues, TheCheckFindsEachKindOfFault) {
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before readPo opens it.
    auto write = [](const std::string& name, const std::string& text) {
        std::string path = testing::TempDir() + name;
        std::ofstream(path) << text;
        return potest::readPo(path);
    };
    const potest::PoFile pot =
        write("t.pot",
              "msgid \"\"\nmsgstr \"\"\n\n"
              "msgid \"PLAY\"\nmsgstr \"\"\n\n"
              "msgid \"{name} will take the first turn\"\nmsgstr \"\"\n\n"
              "msgid \"{count} ten\"\nmsgid_plural \"{count} tens\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n\n"
              "msgctxt \"result table\"\nmsgid \"Hands\"\nmsgstr \"\"\n");
    // Against the template this has a fuzzy PLAY, a renamed placeholder, no entry for Hands and a
    // stale Gone. The plural without {count} and the #~ entry are allowed and must stay
    // unreported.
    const potest::PoFile po =
        write("t.po",
              "msgid \"\"\nmsgstr \"Language: hi\\nPlural-Forms: nplurals=2; plural=(n > 1);\\n\"\n\n"
              "#, fuzzy\nmsgid \"PLAY\"\nmsgstr \"खेलें\"\n\n"
              "msgid \"{name} will take the first turn\"\nmsgstr \"{naam} पहली चाल चलेगा\"\n\n"
              "msgid \"{count} ten\"\nmsgid_plural \"{count} tens\"\n"
              "msgstr[0] \"एक दहला\"\nmsgstr[1] \"{count} दहले\"\n\n"
              "msgid \"Gone\"\nmsgstr \"गया\"\n\n"
              "#~ msgid \"Old\"\n#~ msgstr \"पुराना\"\n");
    ASSERT_TRUE(pot.ok) << pot.error;
    ASSERT_TRUE(po.ok) << po.error;
    std::vector<std::string> p = problems(pot, po, "hi");
    auto has = [&](const std::string& part) {
        for (const std::string& line : p)
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    std::string all;
    for (const std::string& line : p) all += line + "\n";
    EXPECT_TRUE(has("fuzzy (the English changed; check the translation): \"PLAY\"")) << all;
    EXPECT_TRUE(has("placeholders {naam} where the English has {name}")) << all;
    EXPECT_TRUE(has("missing: [result table] \"Hands\"")) << all;
    EXPECT_TRUE(has("stale (the program no longer shows it; remove it or mark it #~): \"Gone\"")) << all;
    EXPECT_FALSE(has("Old")) << all;
    EXPECT_FALSE(has("\"{count} ten\"")) << "a plural form may say \"one\" in words\n" << all;
    // The exact count proves there are no false alarms, for instance about the header or the
    // plural forms.
    EXPECT_EQ(p.size(), 4u) << all;
}
