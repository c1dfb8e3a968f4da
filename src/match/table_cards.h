#pragma once
// The one map between the model's cards and the table's scene objects: the object that shows
// each card of the match (and of the first-turn draw). The seats' hands hold the objects in the
// order they are laid out (cards/player.h); the match itself is the driver's.
#include <array>
#include <vector>

#include "platform/scene.h"
#include "rules/cards.h"

class TableCards {
  public:
    // The card's object, or null when it has none (not dealt yet, or its object is gone).
    platform::SceneObject* object(rules::Card c) const {
        return c.valid() ? mObjects[static_cast<size_t>(c.id())].get() : nullptr;
    }
    template <typename Cards>
    std::vector<platform::SceneObject*> objects(const Cards& cards) const {
        std::vector<platform::SceneObject*> out;
        for (rules::Card c : cards)
            if (platform::SceneObject* o = object(c)) out.push_back(o);
        return out;
    }
    // The object made for a card (one made before is forgotten, not destroyed).
    void made(rules::Card c, platform::SceneObject* obj) {
        if (c.valid()) mObjects[static_cast<size_t>(c.id())] = obj;
    }
    void clear() { mObjects = {}; }

  private:
    std::array<platform::ObjectRef, rules::NUM_CARDS> mObjects{};
};
