/*
 * Checks the card component, the seats, the constants' helpers and the run's session against a
 * live engine, without a window or a full table. The card tests share a fixture that builds one
 * card face down and drives its callbacks by hand instead of waiting for animations. The other
 * tests use no fixture, so those that touch the engine reset it themselves at both ends. Static
 * card state and the session can outlast a single object, which is why the order of resets matters
 * throughout.
 */
#include "cards/card.h"

#include <gtest/gtest.h>

#include "cards/card_template.h"
#include "cards/constants.h"
#include "cards/player.h"
#include "cards/run_session.h"
#include "platform/engine.h"

using platform::SceneObject;

namespace {

class CardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starts from an empty engine, so objects and components from an earlier test cannot be
        // found or stepped here.
        platform::Engine::reset();
        mCard = makeCardTemplate(nullptr);
        mCard->setActive(true);
        mRec = mCard->addComponent<Card>();
        mFace = mCard->findChild("cardFace");
        mBack = mCard->findChild("cardBack");
        // Every test begins face down, which lets faceShown() turn true only through the card's
        // own code.
        mFace->setActive(false);
        mBack->setActive(true);
    }
    void TearDown() override {
        // The events and mSelectable are static and outlive the card. Left alone, a handler
        // holding references to a finished test's locals could still be called, and selection
        // would stay on for the next test.
        Card::onCardDealAnimComplete.clear();
        Card::onRotationComplete.clear();
        Card::mSelectable = false;
        platform::Engine::reset();
    }
    void turnTo(float y) { mCard->setLocalEulerAngles({0.0f, y, 0.0f}); }
    // Both halves are checked, so a card showing both sides, or neither, does not count as face
    // up.
    bool faceShown() const { return mFace->activeSelf() && !mBack->activeSelf(); }

    SceneObject* mCard = nullptr;
    Card* mRec = nullptr;
    SceneObject* mFace = nullptr;
    SceneObject* mBack = nullptr;
};

TEST_F(CardTest, RotationTurnsTheFaceUpOnceFromEightyFiveDegrees) {
    // Just under the limit nothing may change; at exactly 85.0 the sides swap, so the limit itself
    // is included.
    turnTo(84.9f);
    mRec->onRotate();
    EXPECT_FALSE(faceShown());
    EXPECT_FALSE(mRec->mIsFaceUpdated);
    turnTo(85.0f);
    mRec->onRotate();
    EXPECT_TRUE(faceShown());
    EXPECT_TRUE(mRec->mIsFaceUpdated);
    // Only once: hidden again, a later call leaves it hidden.
    mFace->setActive(false);
    // The sides are put back by hand while mIsFaceUpdated stays true. That flag is what stops the
    // call at 120 degrees from swapping them again.
    mBack->setActive(true);
    turnTo(120.0f);
    mRec->onRotate();
    EXPECT_FALSE(faceShown());

    // A card that may not show its face never turns up.
    SceneObject* tmpl = makeCardTemplate(nullptr);
    SceneObject* card = tmpl->instantiate(nullptr);
    Card* rec = card->addComponent<Card>();
    rec->mIsFaceVisible = false;
    card->findChild("cardFace")->setActive(false);
    // 90 degrees is past the limit, so only mIsFaceVisible can hold this card back. mIsFaceUpdated
    // must stay false too, as no swap took place.
    card->setLocalEulerAngles({0, 90, 0});
    rec->onRotate();
    EXPECT_FALSE(card->findChild("cardFace")->activeSelf());
    EXPECT_FALSE(rec->mIsFaceUpdated);
}

TEST_F(CardTest, TintSelectAndEvents) {
    SceneObject* tint = mFace->findChild("colorTint");
    // The second argument takes both values when selecting and when clearing, which shows that the
    // tint and mSelected follow the first argument alone.
    for (bool discard : {false, true}) {
        mRec->setSelected(true, discard);
        EXPECT_TRUE(tint->activeSelf());
        EXPECT_TRUE(mRec->mSelected);
        mRec->setSelected(false, !discard);
        EXPECT_FALSE(tint->activeSelf());
        EXPECT_FALSE(mRec->mSelected);
    }
    // Showing the icon changes the picture only; it does not make the card count as a joker.
    mRec->showJokerIcon();
    EXPECT_TRUE(mFace->findChild("jokerIcon")->activeSelf());
    EXPECT_FALSE(mRec->isJoker());

    // select: a no-op while selection is off or the card is not the human's.
    mRec->mIsPlayerCard = true;
    mCard->setLocalPosition({5, 7, 0});
    EXPECT_FALSE(mRec->select());
    EXPECT_EQ(mCard->localPosition(), glm::vec3(5, 7, 0));
    Card::mSelectable = true;
    // select() toggles and returns the new state: y goes from 7 to 27 when the card is raised, and
    // back to 7 on the second call.
    EXPECT_TRUE(mRec->select());
    EXPECT_EQ(mCard->localPosition(), glm::vec3(5, 27, 0));
    EXPECT_TRUE(mRec->mSelected);
    EXPECT_FALSE(mRec->select());
    EXPECT_EQ(mCard->localPosition(), glm::vec3(5, 7, 0));
    // Selection is still switched on here, so the refusal comes from mIsPlayerCard alone, and the
    // card must not move.
    mRec->mIsPlayerCard = false;
    EXPECT_FALSE(mRec->select());
    EXPECT_EQ(mCard->localPosition(), glm::vec3(5, 7, 0));

    // Class-wide events: harmless with nobody listening, then delivered in order.
    EXPECT_EQ(Card::onCardDealAnimComplete.handlerCount(), 1u);
    mRec->onMoveComplete();
    // Removing a subscription that was never made must leave the count as it was.
    Card::onCardDealAnimComplete.unsubscribe(this, 1);
    EXPECT_EQ(Card::onCardDealAnimComplete.handlerCount(), 1u);
    // The handlers capture these vectors by reference, so they are valid only inside this test;
    // TearDown clears both events.
    std::vector<SceneObject*> dealt, rotated;
    Card::onCardDealAnimComplete.subscribe(this, 1, [&](SceneObject* o) { dealt.push_back(o); });
    Card::onRotationComplete.subscribe(this, 1, [&](SceneObject* o) { rotated.push_back(o); });
    mRec->onMoveComplete();
    mRec->onRotationCompleted();
    EXPECT_EQ(dealt, std::vector<SceneObject*>{mCard});
    EXPECT_EQ(rotated, std::vector<SceneObject*>{mCard});
    // onRotate() was never called in this test, so the face is up without the 85 degree step.
    EXPECT_TRUE(faceShown());
}

TEST_F(CardTest, ShortNamesAndStartState) {
    struct Case {
        CardSymbols suit;
        int faceValue;
        const char* name;
    } cases[] = {{CardSymbols::Heart, 10, "H10"},
                 {CardSymbols::Spade, 1, "S1"},
                 {CardSymbols::Diamond, 13, "D13"},
                 {CardSymbols::Club, 2, "C2"},
                 {CardSymbols::None, 4, "N4"}};
    for (const Case& c : cases) {
        // A bare Card with no scene object behind it is enough, since the name needs only the suit
        // and the face value. Values stay numbers, so 1 and 13 give "S1" and "D13", and a card
        // without a suit gets "N".
        Card card;
        card.mSymbol = c.suit;
        card.mFaceValue = c.faceValue;
        EXPECT_EQ(card.toString(), c.name);
    }
    // Set before the card's first engine step, so the step that starts the card has something to
    // clear.
    mRec->mSelected = true;
    platform::engine().step(1.0 / 60.0);
    EXPECT_FALSE(mRec->mSelected) << "cleared when the card starts";
}

TEST(PlayerSeat, OrderTeamsAndHand) {
    platform::Engine::reset();
    // Four steps lead back to YOU, and the teams alternate along the way, so partners sit two
    // steps apart.
    EXPECT_EQ(seats::next(seats::YOU), seats::LEFT);
    EXPECT_EQ(seats::next(seats::LEFT), seats::TOP);
    EXPECT_EQ(seats::next(seats::TOP), seats::RIGHT);
    EXPECT_EQ(seats::next(seats::RIGHT), seats::YOU);
    EXPECT_TRUE(seats::isOurTeam(seats::YOU));
    EXPECT_TRUE(seats::isOurTeam(seats::TOP));
    EXPECT_FALSE(seats::isOurTeam(seats::LEFT));
    EXPECT_FALSE(seats::isOurTeam(seats::RIGHT));

    Player seat;
    EXPECT_TRUE(seat.mIsTurn);
    EXPECT_FALSE(seat.mIsAI);
    EXPECT_EQ(seat.mGuestProfID, 1);
    EXPECT_EQ(seat.mHiddenCard, nullptr);
    EXPECT_TRUE(Player(true).mIsAI);

    SceneObject* a = SceneObject::create("a");
    SceneObject* b = SceneObject::create("b");
    SceneObject* c = SceneObject::create("c");
    // The hand grows as {a}, then {b, a}, then {b, a, c}. Index 2 equals the size at that point,
    // so it is a valid insert at the end.
    seat.addCard(a);
    seat.addCard(0, b);
    seat.addCard(2, c);
    EXPECT_EQ(seat.mCards, (std::vector<SceneObject*>{b, a, c}));
    seat.addCard(9, a);  // out of range: appended rather than written past the end
    EXPECT_EQ(seat.mCards.back(), a);
    seat.mGroupedCards.push_back(a);
    // Resetting a seat empties both lists but leaves the scene objects alive, so whoever still
    // needs the cards can go on using them.
    seat.reset();
    EXPECT_TRUE(seat.mCards.empty());
    EXPECT_TRUE(seat.mGroupedCards.empty());
    EXPECT_FALSE(a->isDestroyed());
    EXPECT_EQ(Player::getCardComponent(a), nullptr);
    // The result keeps one entry per input: an object without a Card and a null object both give
    // null.
    EXPECT_EQ(Player::getCardComponents({a, nullptr}), (std::vector<Card*>{nullptr, nullptr}));
    platform::Engine::reset();
}

TEST(ConstantsTest, TablesRandomTextAndServerAddress) {
    EXPECT_EQ(Constants::CHIPS_TO_VALUE_MAP.at("chip_2k"), Constants::CHIP_2K);
    EXPECT_EQ(Constants::CHIPS_TO_SPRITE_NAME_MAP.at("chip_25k"), "Chips25k");
    EXPECT_EQ(Constants::PROFILE_TO_AVATAR_MAP.at(6), "Pick06");

    // Zero and negative lengths must give an empty string, not a failure or a huge size.
    for (int len : {8, 1, 0, -3}) {
        std::string s = Constants::RandomString(len);
        EXPECT_EQ(s.size(), static_cast<size_t>(len > 0 ? len : 0));
        for (char ch : s) EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << s;
    }
    EXPECT_NE(Constants::RandomString(16), Constants::RandomString(16));

    EXPECT_TRUE(RunConfig{}.serverUrl.empty()) << "no host is built in";
    struct Case {
        const char* in;
        bool ok;
        const char* url;
    } cases[] = {
        {"profiles.example.org", true, "https://profiles.example.org/webserver/Vantor_Server.php"},
        {" https://h.example/ ", true, "https://h.example/webserver/Vantor_Server.php"},
        {"HTTP://127.0.0.1:8080", true, "http://127.0.0.1:8080/webserver/Vantor_Server.php"},
        {"https://h.example/webserver/Vantor_Server.php", true,
         "https://h.example/webserver/Vantor_Server.php"},
        {"ftp://h.example", false, "https://h.example/webserver/Vantor_Server.php"},
        {"https://", false, "https://h.example/webserver/Vantor_Server.php"},
        {"https://h.example/x?cmd=1", false, "https://h.example/webserver/Vantor_Server.php"},
        {"", true, ""},
    };
    // A refused address leaves the one before it (here the previous case's).
    std::string url;
    // url carries over from row to row, so the order of the cases matters. Accepted input is
    // normalised: a bare host gets https, blanks and a closing slash go, the scheme becomes lower
    // case, and a path already there is not added twice. Empty input is accepted and clears the
    // address.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Constants::serverUrlFrom(c.in, url), c.ok);
        EXPECT_EQ(url, c.url);
    }
}

}  // namespace

// The run's options live on one object that outlasts scene loads and goes with the engine; a scene
// opened without one reads the defaults, and the title's choices make one when there is none.
TEST(RunSession, OneSessionOutlastsSceneLoadsAndReadsDefaultsWithout) {
    platform::Engine::reset();
    // The scene builds nothing, so a session found after loading it must have survived from
    // before.
    platform::engine().registerScene("Empty", [] {});
    EXPECT_EQ(Kx_RunSession::find(), nullptr);
    // Reading without a session falls back to defaults: online, no seed, mode 0 and a guest
    // player.
    EXPECT_TRUE(Kx_RunSession::config().online);
    EXPECT_FALSE(Kx_RunSession::config().seed.has_value());
    EXPECT_EQ(Kx_RunSession::gameMode(), 0);
    EXPECT_TRUE(Kx_RunSession::isGuest());

    RunConfig run;
    run.seed = 7;
    run.mode = Constants::HIDE_MODE;
    run.online = false;
    run.serverUrl = "https://h.example/webserver/Vantor_Server.php";
    Kx_RunSession::install(run);
    // Guest state is not among the options set on run above, so finding it still false after the
    // load shows that the session object itself survived.
    Kx_RunSession::get().mIsGuest = false;
    platform::engine().loadSceneNow("Empty");
    EXPECT_EQ(Kx_RunSession::config().seed, 7u);
    EXPECT_EQ(Kx_RunSession::gameMode(), Constants::HIDE_MODE);
    // An offline run reports no network, whatever the machine's real connection is.
    EXPECT_FALSE(Constants::isNetworkReachable());
    EXPECT_FALSE(Kx_RunSession::isGuest());
    EXPECT_EQ(Kx_RunSession::config().serverUrl, run.serverUrl);

    // A second install replaces the first: there is one session.
    Kx_RunSession::install(RunConfig{});
    platform::engine().step(0.0);
    EXPECT_EQ(platform::engine().findComponents<Kx_RunSession>(true).size(), 1u);
    // The first session had this set to false, so true shows that the new session is the one being
    // read.
    EXPECT_TRUE(Kx_RunSession::isGuest());

    platform::Engine::reset();
    EXPECT_EQ(Kx_RunSession::find(), nullptr);
    // get() creates a session when find() has none, so a mode chosen without install() is still
    // kept.
    Kx_RunSession::get().mGameMode = Constants::CUT_MODE;
    EXPECT_EQ(Kx_RunSession::gameMode(), Constants::CUT_MODE);
    platform::Engine::reset();
}
