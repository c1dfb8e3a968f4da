// The table in every language, through a match as the layout test plays it: the first seat named,
// a trick on the table, the last trick, the quit question, the result, the card to hide asked for
// and the wait for the opponents' names; at 1280x720 and 800x450, with no text overflowing and
// every worded text from the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "cards/run_session.h"
#include "comforts/table_fixture.h"
#include "i18n/language_check.h"
#include "platform/language.h"
#include "platform/render.h"
#include "screens/result_dialogs.h"
#include "support/layout_check.h"
#include "wallet/settings.h"

namespace {

using platform::engine;
using platform::SceneObject;

class LanguagesTable : public TableFixture {
  protected:
    static void SetUpTestSuite() {
        platform::AudioDevice::instance().open(false);
        app::loadArtSprites(1.0f);
        platform::setCatalogueFolder(std::string(MINDI_BINARY_DIR) + "/locale");
    }
    void TearDown() override {
        platform::setLanguage("en");
        TableFixture::TearDown();
    }
    static bool resultShowing(const GameManager* gm) {
        return (gm->winDialog() && gm->winDialog()->isShowing) ||
               (gm->lossDialog() && gm->lossDialog()->isShowing);
    }

    // One state of the table in the language shown now: drawn at both sizes and checked; its texts
    // kept (English) or compared with English's.
    void check(const std::string& state) {
        const std::string lang = platform::currentLanguage();
        SCOPED_TRACE(state + " in " + lang);
        for (glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(800, 450)}) {
            platform::OffscreenRenderer r(size.x, size.y);
            EXPECT_EQ(layout::report(layout::faults(r, language_check::tableOptions(size))), "")
                << "at " << size.x << "x" << size.y;
            if (const char* dir = std::getenv("MINDI_LANGUAGE_SHOTS")) {
                std::string why, name = "table-" + state + "-" + lang + "-" + std::to_string(size.x) + ".png";
                std::replace(name.begin(), name.end(), ' ', '-');
                EXPECT_TRUE(r.saveScreenshot(std::string(dir) + "/" + name, why)) << why;
            }
        }
        std::map<std::string, std::string> shown = language_check::shownTexts();
        if (lang == "en") {
            mEnglish[state] = shown;
            return;
        }
        std::string untranslated;
        for (const auto& [where, text] : shown) {
            auto it = mEnglish[state].find(where);
            if (it != mEnglish[state].end() && it->second == text &&
                !language_check::sameInEveryLanguage(text))
                untranslated += "\n  " + where + ": \"" + text + "\"";
        }
        EXPECT_EQ(untranslated, "") << "texts not from the catalogue";
    }

    // English first: the others are compared with it.
    template <typename F>
    void inEveryLanguage(F&& run) {
        for (const platform::LanguageInfo& lang : platform::supportedLanguages()) {
            ASSERT_TRUE(platform::setLanguage(lang.code));
            fresh();
            run();
        }
    }
    std::map<std::string, std::map<std::string, std::string>> mEnglish;
};

TEST_F(LanguagesTable, ThroughAMatch) {
    inEveryLanguage([this] {
        GameManager* gm = start(GameManager::CUT_MODE, 5, true);
        ASSERT_NE(gm, nullptr);
        engine().advance(2.3);
        check("first seat named");
        ASSERT_TRUE(engine().runFastUntil([&] { return table_scene::dealt(gm); }, 60.0));
        ASSERT_TRUE(engine().runFastUntil([&] { return gm->match()->plays().size() >= 6; }, 120.0));
        check("a trick on the table");
        gm->showLastTrick();
        engine().advance(0.5);
        check("last trick");
        gm->showLastTrick();
        back();
        engine().advance(0.5);
        check("quit question");
        back();
        ASSERT_TRUE(engine().runFastUntil([&] { return resultShowing(gm); }, 600.0));
        engine().advanceFast(1.0);
        check(gm->winDialog()->isShowing ? "win" : "loss");
    });
}

// A match left unfinished: the next start's title offers to go on with it, first of its buttons.
TEST_F(LanguagesTable, TheTitleWithAMatchToContinue) {
    inEveryLanguage([this] {
        GameManager* gm = start(GameManager::CUT_MODE, 5, true);
        ASSERT_NE(gm, nullptr);
        ASSERT_TRUE(
            engine().runFastUntil([&] { return gm->match() && gm->match()->plays().size() >= 6; }, 120.0));
        fresh();
        engine().loadSceneNow("TitleScene");
        engine().step(0.0);
        engine().advance(1.0);
        SceneObject* resume = engine().findObject("ContinueButton");
        ASSERT_TRUE(resume && resume->activeInHierarchy());
        check("title with a match to continue");
    });
}

// The finished trick held until a tap: its winner named on a plate, with the words to go on.
TEST_F(LanguagesTable, TheTrickHeldUntilATap) {
    inEveryLanguage([this] {
        settings::Settings s = settings::load();
        s.trickPause = settings::TrickPause::UntilTap;
        settings::save(s);
        GameManager* gm = start(GameManager::CUT_MODE, 5, true);
        ASSERT_NE(gm, nullptr);
        ASSERT_TRUE(engine().runFastUntil([&] { return gm->waitingToGoOn(); }, 120.0));
        check("trick held");
    });
}

TEST_F(LanguagesTable, TheCardToHideAndTheWaitForNames) {
    inEveryLanguage([this] {
        GameManager* gm = startWhereWeLead();
        ASSERT_NE(gm, nullptr);
        engine().advance(0.5);
        check("card to hide");
    });
    inEveryLanguage([this] {
        // Online and no guest: the table asks for the opponents' names first.
        Kx_RunSession::get().mIsGuest = false;
        start(GameManager::CUT_MODE, 5);
        engine().advance(0.5);
        check("getting your info");
    });
}

}  // namespace
