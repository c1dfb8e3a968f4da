// The manual pages in man/ against the programs: every flag --help prints has an entry in the page's
// OPTIONS, every entry is a flag the program takes, and the pages format without a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/options.h"
#include "mindi/build_info.h"
#include "server/server_options.h"
#include "server/table_options.h"

namespace {

using Flags = std::set<std::string>;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Flags flagsIn(const std::string& text) {
    Flags flags;
    static const std::regex FLAG("--[a-z0-9][a-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), FLAG); it != std::sregex_iterator(); ++it)
        flags.insert(it->str());
    return flags;
}

// Flags of a help text: the left column of the lines that start with "  --", up to the gap before
// the explanation ("  --online / --offline   use ..." names two).
Flags helpFlags(const std::string& help) {
    Flags flags;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  --", 0) != 0) continue;
        const size_t gap = line.find("  ", 2);
        for (const std::string& f : flagsIn(line.substr(2, gap == std::string::npos ? gap : gap - 2)))
            flags.insert(f);
    }
    return flags;
}

// Flags of a manual page: the tag line after each .TP in the OPTIONS section, with roff's "\-"
// read as "-".
Flags manFlags(const std::string& page) {
    Flags flags;
    std::istringstream lines(page);
    bool inOptions = false, tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line.find("OPTIONS") != std::string::npos;
            continue;
        }
        if (!inOptions) continue;
        if (line.rfind(".TP", 0) == 0) {
            tagNext = true;
            continue;
        }
        if (tagNext) {
            tagNext = false;
            for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
            for (const std::string& f : flagsIn(line)) flags.insert(f);
        }
    }
    return flags;
}

std::string listed(const Flags& flags) {
    std::string out;
    for (const std::string& f : flags) out += (out.empty() ? "" : " ") + f;
    return out;
}

Flags minus(const Flags& a, const Flags& b) {
    Flags out;
    for (const std::string& f : a)
        if (!b.count(f)) out.insert(f);
    return out;
}

struct Program {
    const char* name;
    const char* page;  // under man/
    std::function<std::string()> help;
    // True when the program's command line knows the flag (a flag alone, maybe missing its value).
    std::function<bool(const std::string&)> knows;
};

const Program PROGRAMS[] = {
    {"mindi", "mindi.6", [] { return app::parseOptions(std::vector<std::string>{"--help"}).message; },
     [](const std::string& flag) {
         return app::parseOptions(std::vector<std::string>{flag}).message.find("unknown option") ==
                std::string::npos;
     }},
    {"mindi-profile-server", "mindi-profile-server.8", [] { return mindi::server::serverUsage(); },
     [](const std::string& flag) {
         return mindi::server::parseServerOptions({flag}).mError.find("unknown option") == std::string::npos;
     }},
    {"mindi-table-server", "mindi-table-server.8", [] { return mindi::table::tableUsage(); },
     [](const std::string& flag) {
         return mindi::table::parseTableOptions({flag}).mError.find("unknown option") == std::string::npos;
     }},
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

class ManualPage : public testing::TestWithParam<Program> {
  protected:
    std::string pagePath() const { return std::string(MINDI_SOURCE_DIR) + "/man/" + GetParam().page; }
};

TEST_P(ManualPage, NamesExactlyTheFlagsOfHelp) {
    const Program& p = GetParam();
    const std::string page = readFile(pagePath());
    ASSERT_FALSE(page.empty()) << pagePath();
    const Flags inHelp = helpFlags(p.help());
    const Flags inPage = manFlags(page);
    ASSERT_GE(inHelp.size(), 5u) << "the help text of " << p.name << " no longer reads as a flag list";
    EXPECT_EQ(listed(minus(inHelp, inPage)), "")
        << "in `" << p.name << " --help` but not in man/" << p.page << " (add an .TP entry under OPTIONS)";
    EXPECT_EQ(listed(minus(inPage, inHelp)), "")
        << "in man/" << p.page << " but not in `" << p.name << " --help`";
    for (const std::string& flag : inPage) EXPECT_TRUE(p.knows(flag)) << p.name << " does not take " << flag;
}

TEST_P(ManualPage, FormatsWithoutWarnings) {
    // What lintian runs on an installed page: any warning here is one there.
    const std::string cmd = "groff -man -ww -z -Tutf8 '" + pagePath() + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
}

// Every page's heading names this version and its release date, in the checkout as installed:
// nothing is left for the build to fill in.
TEST(ManualPages, HeadWithThisVersionAndItsReleaseDate) {
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MINDI_SOURCE_DIR) + "/man")) {
        const std::string path = entry.path().string();
        if (!std::regex_search(path, std::regex("\\.[1-9]$"))) continue;
        SCOPED_TRACE(path);
        ++pages;
        const std::string page = readFile(path);
        std::smatch heading;
        ASSERT_TRUE(std::regex_search(page, heading, std::regex("(^|\n)\\.TH [^\n]*"))) << "no .TH line";
        const std::string th = heading.str();
        EXPECT_NE(th.find(std::string(" ") + MINDI_RELEASE_DATE + " "), std::string::npos) << th;
        EXPECT_NE(th.find(std::string("\"Mindi ") + MINDI_VERSION + "\""), std::string::npos) << th;
        EXPECT_FALSE(std::regex_search(page, std::regex("@[A-Z_]+@"))) << "a placeholder in the page";
    }
    EXPECT_GE(pages, 2);
}

TEST(ManualPageReader, ReadsTheTagLinesOfOptionsOnly) {
    const std::string page =
        ".SH OPTIONS\n.TP\n.BI \\-\\-data\\-dir \" DIR\"\nmentions \\-\\-seed in passing\n"
        ".TP\n.B \\-\\-help\nhelp\n.SH EXAMPLES\n.TP\n.B mindi \\-\\-simulate 5\nexample\n";
    EXPECT_EQ(listed(manFlags(page)), "--data-dir --help");
    const std::string help =
        "usage\n  --help        show\n  --online / --offline   use --verbose here\n"
        "                (default: --nothing)\n";
    EXPECT_EQ(listed(helpFlags(help)), "--help --offline --online");
}

INSTANTIATE_TEST_SUITE_P(Programs, ManualPage, testing::ValuesIn(PROGRAMS),
                         [](const testing::TestParamInfo<Program>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
