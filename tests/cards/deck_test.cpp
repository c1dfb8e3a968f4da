/*
 * Checks how a deck builds shuffled identity strings such as "10,h, 0" and turns the next one into
 * a card object with a face, a back and a Card record. The fixture makes a hidden template and a
 * deck on one table object, and the tests either build a full deck or feed it chosen strings
 * through deal(). The deck's state is its public string list plus mDeckTopPtr, the index of the
 * next string, so a test that replaces the list must also set the index back. Later tests cover
 * finding cards in a Player's hand and the shuffle on its own.
 */
#include "cards/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "cards/card_template.h"
#include "cards/player.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

using platform::Image;
using platform::SceneObject;
using platform::SpritePtr;
using platform::Sprites;
using platform::Text;

namespace {

// "HeartPip" and "HeartPipDown" are left out on purpose: NumberCardsShowTheirStandardPips first
// checks cards without them, then adds them itself.
const char* const SPRITE_NAMES[] = {"cardFace",  "cardBack",   "colorTint", "jokerIcon",  "Heart",
                                    "Diamond",   "Club",       "Spade",     "HeartSmall", "DiamondSmall",
                                    "ClubSmall", "SpadeSmall", "JackR",     "QueenR",     "KingR",
                                    "JackB",     "QueenB",     "KingB"};

// Gives each test its own engine state, sprite registry, template and deck, because the engine and
// the sprites are global and would otherwise carry over from one test to the next.
class DeckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Engine::reset();
        // Clearing comes before the adds, so that marks registered by an earlier test cannot
        // change how a face is composed.
        Sprites::clear();
        // One-pixel stand-ins, distinct per name, so each composed image can be told apart.
        for (const char* name : SPRITE_NAMES) Sprites::add(Sprites::make(name, 1, 1, {0, 0, 0, 255}));
        SceneObject* table = SceneObject::create("Table");
        mTemplate = makeCardTemplate(table);
        mDeck = table->addComponent<Kx_Deck>();
        // One template only, which is why CARD_THEME 4 finds none in TurnsFacesAndSkipsBadStrings.
        mDeck->mCardTemplates = {mTemplate};
        fillDeckSprites(mDeck);
        // A null deck must be accepted; the check is simply that the call returns.
        fillDeckSprites(nullptr);
    }
    void TearDown() override {
        Sprites::clear();
        platform::Engine::reset();
    }

    // Deals exactly the given identity strings, in order.
    SceneObject* deal(const std::string& identity) {
        mDeck->mDeck = {identity};
        // The index is reset together with the list. After an earlier deal it stands past the
        // single string, and getCard would take the deck for exhausted.
        mDeck->mDeckTopPtr = 0;
        return mDeck->getCard();
    }

    static SceneObject* faceChild(SceneObject* card, const char* name) {
        return card->findChild(std::string("cardFace/") + name);
    }
    // The child must exist and carry an Image, as neither lookup is checked. A null result
    // therefore means an Image without a picture, which TemplateWorksWithoutSprites relies on.
    static SpritePtr spriteOf(SceneObject* card, const char* name) {
        return faceChild(card, name)->getComponent<Image>()->mSprite;
    }

    SceneObject* mTemplate = nullptr;
    Kx_Deck* mDeck = nullptr;
};

TEST(CardIdentity, ReadsBackFacesSuitsAndPacks) {
    // Face and suit are read even when the pack is unusable. The pack falls back to 0 when it is
    // missing, blank, not a number, followed by other characters ("3x" gives 0, not 3) or too
    // large for an int (99999999999). Leading spaces are accepted, so "  12" gives 12.
    struct Case {
        std::string text;
        std::string face, suit;
        int pack;
    } cases[] = {
        {"10,h, 0", "10", "h", 0}, {"a,s, 2", "a", "s", 2},           {"q,c,  12", "q", "c", 12},
        {"k,d, x", "k", "d", 0},   {"7,c, 3x", "7", "c", 0},          {"5,d", "5", "d", 0},
        {"2,s, ", "2", "s", 0},    {"j,h, 99999999999", "j", "h", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CardIdentity id = Kx_Deck::parseIdentity(c.text);
        EXPECT_EQ(id.face, c.face);
        EXPECT_EQ(id.suit, c.suit);
        EXPECT_EQ(id.pack, c.pack);
    }
    // The written form has a space before the pack number, and the parser must take it back.
    EXPECT_EQ(Kx_Deck::identityString("10", "h", 0), "10,h, 0");
}

TEST_F(DeckTest, BuildsEveryCardOncePerPack) {
    // The order matters: 3 after 1 shows that a build replaces the old list (156 strings, not
    // 208), and 0 after 3 shows that it leaves an empty one.
    for (int packs : {1, 3, 0}) {
        SCOPED_TRACE(packs);
        platform::LogCapture log;
        mDeck->NUM_OF_DECK = packs;
        // Starts from a non-zero index so that the reset by createDeck can be seen.
        mDeck->mDeckTopPtr = 5;
        mDeck->createDeck();
        EXPECT_EQ(mDeck->mDeckTopPtr, 0);
        ASSERT_EQ(mDeck->mDeck.size(), 52u * packs);
        // A set drops duplicates, so an equal size proves that no identity occurs twice.
        EXPECT_EQ(std::set<std::string>(mDeck->mDeck.begin(), mDeck->mDeck.end()).size(), 52u * packs);
        std::map<std::string, int> perCard;  // face+suit regardless of pack
        for (const std::string& s : mDeck->mDeck) {
            CardIdentity id = Kx_Deck::parseIdentity(s);
            // Parsing and writing again must give the same text, so the deck holds identities in
            // exactly the form identityString writes.
            EXPECT_EQ(s, Kx_Deck::identityString(id.face, id.suit, id.pack));
            EXPECT_GE(id.pack, 0);
            EXPECT_LT(id.pack, packs);
            // The key leaves out the pack, so with 3 packs "10h" is counted three times.
            ++perCard[id.face + id.suit];
        }
        // With no packs the map stays empty and there are no 52 faces to find.
        if (packs > 0) {
            EXPECT_EQ(perCard.size(), 52u);
        }
        for (auto& [card, n] : perCard) EXPECT_EQ(n, packs) << card;
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"createDeck", fmt::format("Cards in Deck: {}", 52 * packs)}));
    }
    // Two builds shuffle independently.
    mDeck->NUM_OF_DECK = 1;
    mDeck->createDeck();
    auto first = mDeck->mDeck;
    mDeck->createDeck();
    // Both lists hold the same 52 strings, so they can differ in order alone. Two fair shuffles
    // agree with a chance of 1 in 52 factorial, too rare to upset the test.
    EXPECT_NE(first, mDeck->mDeck);
}

TEST_F(DeckTest, ExhaustedDeckDealsNothingUntilRebuilt) {
    mDeck->NUM_OF_DECK = 1;
    mDeck->createDeck();
    std::set<std::string> names;
    for (int i = 0; i < 52; ++i) {
        SceneObject* card = mDeck->getCard();
        ASSERT_NE(card, nullptr);
        // A dealt card belongs to no parent yet and is active, although it comes from a template
        // that stays hidden under the table; the caller decides where it goes.
        EXPECT_EQ(card->parent(), nullptr);
        EXPECT_TRUE(card->activeSelf());
        EXPECT_EQ(card->localPosition(), glm::vec3(0.0f));
        EXPECT_EQ(card->localScale(), glm::vec3(1.0f));
        names.insert(card->name());
    }
    EXPECT_EQ(names.size(), 52u);
    EXPECT_EQ(mDeck->getCard(), nullptr);
    // A deal from the exhausted deck leaves the index at 52 instead of counting on.
    EXPECT_EQ(mDeck->mDeckTopPtr, 52);
    mDeck->createDeck();
    EXPECT_EQ(mDeck->mDeckTopPtr, 0);
    EXPECT_NE(mDeck->getCard(), nullptr);
    EXPECT_FALSE(mTemplate->activeSelf()) << "the template itself stays hidden";
    // The Card record goes on the dealt copy. One left on the template would be copied into later
    // cards.
    EXPECT_EQ(mTemplate->getComponent<Card>(), nullptr);
}

TEST_F(DeckTest, ComposesFacesFromTheIdentity) {
    // Guards the sprite comparisons below: if the pictures were missing or shared, a wrong court
    // picture could still compare equal.
    ASSERT_EQ(mDeck->mKingB, Sprites::get("KingB"));
    ASSERT_NE(mDeck->mKingB, mDeck->mKingR);
    const glm::vec4 black{0, 0, 0, 1}, red{201 / 255.0f, 0, 15 / 255.0f, 1};
    // The three numbers differ by purpose: an ace has value 10, face value 1 and rank 14, a king
    // 10, 13 and 13, a nine 9 in all three. The name joins the suit letter and the face value, so
    // the king of clubs is "C13". The corner text is 50 for the ten, the courts and the ace, and
    // 55 for the smaller numbers.
    struct Case {
        std::string identity, name;
        FaceCards face;
        CardSymbols suit;
        int value, faceValue, rank, pack;
        std::string corner;
        float size;
        glm::vec4 colour;
        SpritePtr large, small, court;  // court null: number card or ace
    };
    const Case cases[] = {
        {"a,s, 0", "S1", FaceCards::Ace, CardSymbols::Spade, 10, 1, 14, 0, "A", 50, black, mDeck->mSpade,
         mDeck->mSpadeSmall, nullptr},
        {"10,d, 0", "D10", FaceCards::Ten, CardSymbols::Diamond, 10, 10, 10, 0, "10", 50, red,
         mDeck->mDiamond, mDeck->mDiamondSmall, nullptr},
        {"9,d, 1", "D9", FaceCards::Nine, CardSymbols::Diamond, 9, 9, 9, 1, "9", 55, red, mDeck->mDiamond,
         mDeck->mDiamondSmall, nullptr},
        {"2,c, 0", "C2", FaceCards::Two, CardSymbols::Club, 2, 2, 2, 0, "2", 55, black, mDeck->mClub,
         mDeck->mClubSmall, nullptr},
        {"k,c, 0", "C13", FaceCards::King, CardSymbols::Club, 10, 13, 13, 0, "K", 50, black, mDeck->mClub,
         mDeck->mClubSmall, mDeck->mKingB},
        {"k,h, 0", "H13", FaceCards::King, CardSymbols::Heart, 10, 13, 13, 0, "K", 50, red, mDeck->mHeart,
         mDeck->mHeartSmall, mDeck->mKingR},
        {"q,d, 0", "D12", FaceCards::Queen, CardSymbols::Diamond, 10, 12, 12, 0, "Q", 50, red,
         mDeck->mDiamond, mDeck->mDiamondSmall, mDeck->mQueenR},
        {"j,s, 2", "S11", FaceCards::Jack, CardSymbols::Spade, 10, 11, 11, 2, "J", 50, black, mDeck->mSpade,
         mDeck->mSpadeSmall, mDeck->mJackB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        SceneObject* card = deal(c.identity);
        ASSERT_NE(card, nullptr);
        Card* rec = card->getComponent<Card>();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(card->name(), c.name);
        EXPECT_EQ(rec->toString(), c.name);
        EXPECT_EQ(rec->mFaceCard, c.face);
        EXPECT_EQ(rec->mSymbol, c.suit);
        EXPECT_EQ(rec->mValue, c.value);
        EXPECT_EQ(rec->mFaceValue, c.faceValue);
        EXPECT_EQ(rec->mRank, c.rank);
        EXPECT_EQ(rec->mDeck, c.pack);
        EXPECT_FALSE(rec->mIsDeckCard);
        EXPECT_EQ(rec->mTransform, card);

        // The index in two opposite corners, the same either way up.
        for (const char* name : {"letter_top_left", "letter_bottom_right"}) {
            Text* corner = faceChild(card, name)->getComponent<Text>();
            EXPECT_EQ(corner->mText, c.corner) << name;
            EXPECT_FLOAT_EQ(corner->mFontSize, c.size) << name;
            EXPECT_EQ(corner->mColor, c.colour) << name;
        }
        // Despite their names, these two children hold suit marks and not letters: the large one
        // at the top right, the small one at the bottom left.
        EXPECT_EQ(spriteOf(card, "letter_top_right"), c.large);
        EXPECT_EQ(spriteOf(card, "letter_bottom_left"), c.small);
        EXPECT_EQ(spriteOf(card, "suit_bottom_right"), c.small)
            << "turned round, without a mark drawn upside down";
        EXPECT_FLOAT_EQ(faceChild(card, "suit_bottom_right")->localEulerAngles().z, 180.0f);
        EXPECT_FLOAT_EQ(faceChild(card, "letter_bottom_right")->localEulerAngles().z, 180.0f);
        EXPECT_TRUE(card->findChild("cardFace")->activeSelf());
        EXPECT_FALSE(card->findChild("cardBack")->activeSelf());
        EXPECT_FALSE(faceChild(card, "joker_card")->activeSelf());
        EXPECT_FALSE(faceChild(card, "colorTint")->activeSelf());
        if (c.court) {
            EXPECT_FALSE(faceChild(card, "char_normal")->activeSelf());
            EXPECT_TRUE(faceChild(card, "face_card")->activeSelf());
            EXPECT_EQ(spriteOf(card, "face_card"), c.court);
        } else {
            // The ace shows one large suit; a number card its pips instead.
            const bool ace = c.face == FaceCards::Ace;
            EXPECT_EQ(faceChild(card, "char_normal")->activeSelf(), ace);
            // The large suit is set on number cards as well, where this child is hidden and the
            // pips show instead.
            EXPECT_EQ(spriteOf(card, "char_normal"), c.large);
            EXPECT_FALSE(faceChild(card, "face_card")->activeSelf());
            int pips = 0;
            // The template has a fixed set of pip children; a card switches on as many as it
            // needs, so unused ones must be inactive and are not counted.
            for (int i = 0; i < MAX_PIPS; ++i)
                if (faceChild(card, pipName(i).c_str())->activeSelf()) {
                    ++pips;
                    EXPECT_EQ(spriteOf(card, pipName(i).c_str()), c.large);
                }
            EXPECT_EQ(pips, ace ? 0 : c.faceValue);
        }
    }
}

// Number cards carry the pips of printed packs: as many as the number, those below the middle
// upside down, clear of both corner indices, and no two numbers laid out alike.
TEST_F(DeckTest, NumberCardsShowTheirStandardPips) {
    // Holds one sorted list of pip positions per number, so a second identical layout is refused
    // by insert.
    std::set<std::vector<std::pair<int, int>>> layouts;
    for (int n = 2; n <= 10; ++n) {
        SCOPED_TRACE(n);
        SceneObject* card = deal(std::to_string(n) + ",h, 0");
        std::vector<std::pair<int, int>> places;
        for (int i = 0; i < MAX_PIPS; ++i) {
            SceneObject* pip = faceChild(card, pipName(i).c_str());
            if (!pip->activeSelf()) continue;
            const glm::vec3 at = pip->localPosition();
            places.push_back({static_cast<int>(at.x), static_cast<int>(at.y)});
            // A pip exactly on the middle line, at y 0, stays upright.
            EXPECT_FLOAT_EQ(pip->localEulerAngles().z, at.y < 0 ? 180.0f : 0.0f)
                << "upside down below the middle";
            // Inside the face (200 x 280) and clear of both indices: the suit mark's picture, and
            // the rank's letters (two digits at most, about 52 x 30 as it is drawn).
            const float half = PIP_SIZE / 2;
            EXPECT_LE(std::abs(at.x) + half, 100.0f);
            EXPECT_LE(std::abs(at.y) + half, 140.0f);
            // Two rectangles are apart when their centres differ by at least the sum of their half
            // sizes on one axis; touching edges pass. For a rank of half size 26 x 15, a pip is
            // clear once it is half + 26 away sideways or half + 15 away in height.
            auto clear = [&](const char* mark, glm::vec2 markHalf) {
                const glm::vec3 m = faceChild(card, mark)->localPosition();
                return std::abs(at.x - m.x) >= half + markHalf.x || std::abs(at.y - m.y) >= half + markHalf.y;
            };
            const glm::vec2 suitHalf =
                faceChild(card, "letter_bottom_left")->getComponent<Image>()->mSize / 2.0f;
            for (const char* suit : {"letter_bottom_left", "suit_bottom_right"})
                EXPECT_TRUE(clear(suit, suitHalf))
                    << "pip " << i << " at " << at.x << "," << at.y << ", " << suit;
            for (const char* rank : {"letter_top_left", "letter_bottom_right"})
                EXPECT_TRUE(clear(rank, {26, 15}))
                    << "pip " << i << " at " << at.x << "," << at.y << ", " << rank;
        }
        EXPECT_EQ(static_cast<int>(places.size()), n);
        // Sorting makes the comparison independent of which pip child takes which place.
        std::sort(places.begin(), places.end());
        EXPECT_TRUE(layouts.insert(places).second) << "a layout of its own";
    }
    // A court card shows none.
    SceneObject* king = deal("k,h, 0");
    for (int i = 0; i < MAX_PIPS; ++i) EXPECT_FALSE(faceChild(king, pipName(i).c_str())->activeSelf());

    // With marks drawn at a pip's size, upright and upside down, those are used and none is
    // turned round; the other corner's mark is the upside-down one.
    for (const char* name : {"HeartPip", "HeartPipDown"})
        Sprites::add(Sprites::make(name, 1, 1, {0, 0, 0, 255}));
    // The marks were registered after SetUp filled the deck, and this deal must still find them
    // without another fill.
    SceneObject* eight = deal("8,h, 0");
    for (int i = 0; i < 8; ++i) {
        SceneObject* pip = faceChild(eight, pipName(i).c_str());
        // The same rule as above, y below 0, now selects a picture instead of a half turn; doing
        // both would set the mark upright again.
        const bool down = pip->localPosition().y < 0;
        EXPECT_EQ(spriteOf(eight, pipName(i).c_str()), Sprites::get(down ? "HeartPipDown" : "HeartPip")) << i;
        EXPECT_FLOAT_EQ(pip->localEulerAngles().z, 0.0f) << i;
    }
    EXPECT_EQ(spriteOf(eight, "suit_bottom_right"), Sprites::get("HeartPipDown"));
    EXPECT_FLOAT_EQ(faceChild(eight, "suit_bottom_right")->localEulerAngles().z, 0.0f);
}

TEST_F(DeckTest, TurnsFacesAndSkipsBadStrings) {
    SceneObject* card = deal("5,h, 0");
    mDeck->turnFaceDown(card);
    EXPECT_FALSE(card->findChild("cardFace")->activeSelf());
    EXPECT_TRUE(card->findChild("cardBack")->activeSelf());
    mDeck->turnFaceUp(card);
    EXPECT_TRUE(card->findChild("cardFace")->activeSelf());
    EXPECT_FALSE(card->findChild("cardBack")->activeSelf());
    mDeck->turnFaceUp(nullptr);

    // mDeck is public: strings that name no card are logged and passed over, never composed.
    platform::LogCapture log;
    // The first four fail on an unknown face, an unknown suit, "1" (an ace is written "a") and an
    // empty string. A single getCard call must step over all of them and return the three of
    // spades.
    mDeck->mDeck = {"x,h, 0", "5,z, 0", "1,c, 0", "", "3,s, 1"};
    mDeck->mDeckTopPtr = 0;
    SceneObject* next = mDeck->getCard();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->name(), "S3");
    EXPECT_EQ(log.withPrefix("Skipping card").size(), 4u);
    EXPECT_EQ(mDeck->getCard(), nullptr);

    // No template for the theme: a warning and no card.
    mDeck->mDeck = {"3,s, 0"};
    mDeck->mDeckTopPtr = 0;
    mDeck->CARD_THEME = 4;
    EXPECT_EQ(mDeck->getCard(), nullptr);
    // The index has not moved, so the string is not used up and can still be dealt once a template
    // exists.
    EXPECT_EQ(mDeck->mDeckTopPtr, 0);
}

TEST_F(DeckTest, TemplateWorksWithoutSprites) {
    Sprites::clear();
    SceneObject* bare = makeCardTemplate(nullptr);
    mDeck->mCardTemplates = {bare};
    // Reloads from the now empty registry; otherwise the deck would keep the pictures that SetUp
    // gave it.
    loadDeckSprites(*mDeck);
    SceneObject* card = deal("k,s, 0");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->name(), "S13");
    // The court layout follows from the identity alone, even when there is no picture to show in
    // it.
    EXPECT_TRUE(faceChild(card, "face_card")->activeSelf());
    EXPECT_EQ(spriteOf(card, "face_card"), nullptr);
}

// Two notions of sameness are kept apart: compare and ifExists look at face and suit, while
// getCardObject also needs the same pack, so that playing one queen of hearts never picks up her
// twin.
TEST_F(DeckTest, CopiesFromTwoPacksAreEqualButTheHandTellsThemApart) {
    SceneObject* a = deal("q,h, 0");
    SceneObject* b = deal("q,h, 1");
    Card* ca = a->getComponent<Card>();
    Card* cb = b->getComponent<Card>();
    EXPECT_TRUE(ca->compare(cb));
    EXPECT_FALSE(ca->compare(nullptr));
    EXPECT_EQ(a->name(), b->name());

    Player seat;
    EXPECT_EQ(seat.getCardObject(cb), nullptr) << "empty hand";
    seat.addCard(a);
    EXPECT_EQ(seat.getCardObject(cb), nullptr) << "other pack copy";
    EXPECT_TRUE(seat.ifExists(cb));
    seat.addCard(b);
    EXPECT_EQ(seat.getCardObject(cb), b);
    EXPECT_EQ(seat.getCardObject(ca), a);
    EXPECT_EQ(Player::getCardComponents(seat.mCards), (std::vector<Card*>{ca, cb}));
    // The result follows the order of the request, not the order of the hand.
    EXPECT_EQ(seat.getCardObjects({cb, ca}), (std::vector<SceneObject*>{b, a}));

    // A copy with nothing but the suit changed, so a mismatch can come from the suit alone.
    Card other = *ca;
    other.mSymbol = CardSymbols::Spade;
    EXPECT_FALSE(seat.ifExists(&other));
    EXPECT_FALSE(ca->compare(&other));
}

TEST(ShuffleList, SeededSourceRepeatsAndInputIsEmptied) {
    std::vector<int> base(40);
    for (int i = 0; i < 40; ++i) base[i] = i;
    // Two sources with one seed give the same sequence, so the two shuffles must agree. The fixed
    // seed also keeps the check against the unshuffled list from varying between runs.
    platform::Random first(1234), again(1234);
    std::vector<int> in = base;
    std::vector<int> a = Kx_Deck::ShuffleList(in, first);
    EXPECT_TRUE(in.empty());
    in = base;
    std::vector<int> b = Kx_Deck::ShuffleList(in, again);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, base);
    // Once sorted, the result must equal the input again, so the shuffle neither loses nor repeats
    // an element.
    std::sort(b.begin(), b.end());
    EXPECT_EQ(b, base);
    std::vector<int> empty;
    EXPECT_TRUE(Kx_Deck::ShuffleList(empty, first).empty());
}

}  // namespace
