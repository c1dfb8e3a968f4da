// Card identity strings as the deck may hold them ("10,h, 0"): each line of the input is one
// string in the deck. Dealing never crashes, deals only real cards with consistent values, and
// skips the rest; every string the deck itself writes reads back as it was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/card.h"
#include "cards/card_template.h"
#include "cards/deck.h"
#include "fuzz_check.h"
#include "platform/engine.h"
#include "platform/sprite.h"

using platform::SceneObject;
using platform::Sprites;

namespace {

const char* const SPRITE_NAMES[] = {"cardFace",  "cardBack",   "colorTint", "jokerIcon",  "Heart",
                                    "Diamond",   "Club",       "Spade",     "HeartSmall", "DiamondSmall",
                                    "ClubSmall", "SpadeSmall", "JackR",     "QueenR",     "KingR",
                                    "JackB",     "QueenB",     "KingB"};

struct Table {
    SceneObject* root = nullptr;
    Kx_Deck* deck = nullptr;
    Table() {
        platform::Engine::reset();
        for (const char* name : SPRITE_NAMES) Sprites::add(Sprites::make(name, 1, 1, {0, 0, 0, 255}));
        root = SceneObject::create("Table");
        SceneObject* tmpl = makeCardTemplate(root);
        deck = root->addComponent<Kx_Deck>();
        deck->mCardTemplates = {tmpl};
        fillDeckSprites(deck);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Table table;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    for (size_t from = 0; from <= input.size() && lines.size() < 64;) {
        size_t nl = input.find('\n', from);
        if (nl == std::string::npos) nl = input.size();
        lines.push_back(input.substr(from, nl - from));
        from = nl + 1;
    }

    // Whatever the text, reading it is total; a string the deck writes reads back the same.
    for (const std::string& s : lines) {
        CardIdentity id = Kx_Deck::parseIdentity(s);
        if (id.face.find(',') == std::string::npos && id.suit.find(',') == std::string::npos) {
            CardIdentity back = Kx_Deck::parseIdentity(Kx_Deck::identityString(id.face, id.suit, id.pack));
            FUZZ_CHECK(back.face == id.face && back.suit == id.suit && back.pack == id.pack);
        }
    }

    Kx_Deck& deck = *table.deck;
    deck.mDeck = lines;
    deck.mDeckTopPtr = 0;
    std::vector<SceneObject*> dealt;
    while (SceneObject* card = deck.getCard()) {
        dealt.push_back(card);
        FUZZ_CHECK(dealt.size() <= lines.size());
        const Card* c = card->getComponent<Card>();
        FUZZ_CHECK(c != nullptr);
        FUZZ_CHECK(c->mSymbol != CardSymbols::None);
        FUZZ_CHECK(c->mRank >= 2 && c->mRank <= 14);
        FUZZ_CHECK(c->mFaceCard != FaceCards::None);
        FUZZ_CHECK(c->mValue == (c->mRank >= 10 ? 10 : c->mRank));
        FUZZ_CHECK(card->name() == c->toString());
    }
    FUZZ_CHECK(static_cast<size_t>(deck.mDeckTopPtr) == lines.size());
    for (SceneObject* card : dealt) card->destroy();
    platform::engine().step(0.0);  // destruction happens at the end of a frame
    return 0;
}
