#pragma once
// Card records and card objects from short names: suit letter then face ("SA", "H10", "D2", "CK").
#include <deque>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cards/card.h"
#include "platform/scene.h"

namespace testcards {

inline CardSymbols suitOf(char s) {
    switch (s) {
        case 'D':
            return CardSymbols::Diamond;
        case 'C':
            return CardSymbols::Club;
        case 'H':
            return CardSymbols::Heart;
        case 'S':
            return CardSymbols::Spade;
    }
    throw std::invalid_argument(std::string("bad suit ") + s);
}

inline int rankOf(const std::string& face) {
    if (face == "A") return 14;
    if (face == "K") return 13;
    if (face == "Q") return 12;
    if (face == "J") return 11;
    int r = std::stoi(face);
    if (r < 2 || r > 10) throw std::invalid_argument("bad face " + face);
    return r;
}

inline void fill(Card& c, const std::string& name) {
    c.mSymbol = suitOf(name.at(0));
    c.mRank = rankOf(name.substr(1));
    c.mFaceCard = static_cast<FaceCards>(c.mRank);
    c.mFaceValue = c.mRank == 14 ? 1 : c.mRank;
    c.mValue = c.mRank > 10 ? 10 : c.mRank;
}

// "S10 S4 H2" -> names.
inline std::vector<std::string> split(const std::string& names) {
    std::istringstream in(names);
    std::vector<std::string> out;
    for (std::string n; in >> n;) out.push_back(n);
    return out;
}

// Name as the tests write it, from a record.
inline std::string nameOf(const Card* c) {
    if (!c) return "none";
    static const char suits[] = {'D', 'C', 'H', 'S', '?'};
    std::string face;
    switch (c->mRank) {
        case 14:
            face = "A";
            break;
        case 13:
            face = "K";
            break;
        case 12:
            face = "Q";
            break;
        case 11:
            face = "J";
            break;
        default:
            face = std::to_string(c->mRank);
    }
    return suits[static_cast<int>(c->mSymbol)] + face;
}

// Owns plain Card records (no scene object) for the pure rules.
class Records {
  public:
    std::vector<Card*> make(const std::string& names) {
        std::vector<Card*> out;
        for (const std::string& n : split(names)) {
            mCards.emplace_back();
            fill(mCards.back(), n);
            out.push_back(&mCards.back());
        }
        return out;
    }

  private:
    std::deque<Card> mCards;
};

// A card object as the deck makes it, reduced to what the rules touch: the Card and the
// grey overlay "cardFace/colorTint".
inline platform::SceneObject* makeCardObject(const std::string& name,
                                             platform::SceneObject* parent = nullptr) {
    auto* obj = platform::SceneObject::create(name, parent);
    auto* face = platform::SceneObject::create("cardFace", obj);
    platform::SceneObject::create("colorTint", face)->setActive(false);
    platform::SceneObject::create("cardBack", obj)->setActive(false);
    Card* c = obj->addComponent<Card>();
    fill(*c, name);
    return obj;
}

}  // namespace testcards
