// mindi --tournament: the flags it needs, the bad values it refuses, and a short run that prints
// its figures and touches no stored progress.
#include <gtest/gtest.h>

#include <sstream>

#include "app/app.h"
#include "app/options.h"

namespace {

// Only the parser runs here, so each bad command line is turned down before any match is played. A
// refusal shows as run being false, exit code 2 and a message that names the problem.
TEST(TournamentCommand, RefusesWhatCannotMeanAnything) {
    struct Case {
        std::vector<std::string> args;
        // A fragment looked up inside the message, so the parser may put more text around it.
        const char* error;
    };
    // Each row spoils one thing and keeps its other values acceptable, so the expected message can
    // be traced to one rule. The last row, for instance, is a complete tournament until --simulate
    // is added.
    const Case cases[] = {
        {{"--tournament", "5", "--mode", "cut", "--team", "Expert"},
         "--tournament needs --team and --versus"},
        {{"--tournament", "5", "--team", "Expert", "--versus", "Classic"},
         "--tournament needs --mode cut|hide"},
        {{"--tournament", "0", "--mode", "cut", "--team", "Expert", "--versus", "Classic"},
         "bad value '0' for --tournament"},
        {{"--tournament", "5", "--mode", "cut", "--team", "Grandmaster", "--versus", "Classic"},
         "bad value 'Grandmaster' for --team: expected Classic, Strong, Expert or Master"},
        {{"--tournament", "5", "--mode", "cut", "--team", "Strong", "--versus", "Classic", "--threads", "0"},
         "bad value '0' for --threads"},
        {{"--team", "Strong"}, "--team, --versus and --threads need --tournament"},
        {{"--threads", "4", "--simulate", "3"}, "--team, --versus and --threads need --tournament"},
        {{"--tournament", "5", "--mode", "cut", "--team", "Strong", "--versus", "Classic", "--simulate", "2"},
         "--tournament cannot be used with --simulate"},
    };
    for (const Case& c : cases) {
        const app::ParseResult r = app::parseOptions(c.args);
        EXPECT_FALSE(r.run) << c.error;
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.message.find(c.error), std::string::npos) << r.message;
    }
}

TEST(TournamentCommand, PrintsTheFigures) {
    // The level is typed as "strong" but the heading below expects "Strong", so level names are
    // matched without regard to case and printed in their own spelling.
    const app::ParseResult r =
        app::parseOptions(std::vector<std::string>{"--tournament", "3", "--mode", "hide", "--team", "strong",
                                                   "--versus", "Classic", "--seed", "9", "--threads", "2"});
    ASSERT_TRUE(r.run) << r.message;
    std::ostringstream out, err;
    // No --data-dir: a tournament must not need (or write) the player's folder.
    EXPECT_EQ(app::runApp(r.options, out, err), 0) << err.str();
    const std::string text = out.str();
    // Three pairs give 3 x 2 = 6 matches, since each deal is played twice.
    EXPECT_NE(
        text.find("tournament: 3 duplicate pairs (6 matches), HIDE MODE, Strong against Classic, seed 9"),
        std::string::npos)
        << text;
    // From here only labels are looked for, because the figures themselves depend on how the
    // matches go.
    EXPECT_NE(text.find("Strong (team): "), std::string::npos);
    EXPECT_NE(text.find("Classic (versus): "), std::string::npos);
    EXPECT_NE(text.find("95 % CI"), std::string::npos);
    EXPECT_NE(text.find("p99"), std::string::npos);
    EXPECT_TRUE(err.str().empty()) << err.str();
}

}  // namespace
