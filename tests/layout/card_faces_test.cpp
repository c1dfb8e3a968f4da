// The whole pack drawn with the real art: every face carries its index in two opposite corners,
// number cards their pips, and nothing on a face hides its index. MINDI_SHOTS=DIR saves the
// picture as card_faces.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/art_sprites.h"
#include "cards/card.h"
#include "cards/card_template.h"
#include "cards/deck.h"
#include "platform/engine.h"
#include "platform/render_sdl.h"
#include "platform/scene_kit.h"
#include "support/layout_check.h"

namespace {

using platform::SceneObject;

TEST(CardFaces, EveryFaceReadsEitherWayUpAndHidesNoIndex) {
    app::loadArtSprites(1.0f);
    platform::Engine::reset();
    SceneObject* table = platform::kit::node(nullptr, "Table");
    platform::kit::image(table, "Felt", "table", {0, 0}, {1280, 720});
    auto* deck = table->addComponent<Kx_Deck>();
    deck->mCardTemplates = {makeCardTemplate(table)};
    fillDeckSprites(deck);
    const char* suits[] = {"s", "h", "c", "d"};
    const char* faces[] = {"a", "2", "3", "4", "5", "6", "7", "8", "9", "10", "j", "q", "k"};
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < 13; ++f) {
            deck->mDeck = {std::string(faces[f]) + "," + suits[r] + ", 0"};
            deck->mDeckTopPtr = 0;
            SceneObject* card = deck->getCard();
            ASSERT_NE(card, nullptr);
            card->setParent(table, false);
            card->setActive(true);
            card->setLocalScale(glm::vec3(0.92f));
            card->setLocalPosition({-576.0f + 96.0f * f, 255.0f - 170.0f * r, 0.0f});
        }
    platform::engine().step(0.0);
    // The cards lie apart here: any text of a face hidden under its own pips or picture shows.
    platform::OffscreenRenderer r(1280, 720);
    EXPECT_EQ(layout::report(layout::faults(r)), "");
    if (const char* dir = std::getenv("MINDI_SHOTS")) {
        std::string why;
        EXPECT_TRUE(r.saveScreenshot(std::string(dir) + "/card_faces.png", why)) << why;
        // A few large, as a hand holds them: a 6 and a 9 and their turned selves.
        for (SceneObject* c : table->children())
            if (c->getComponent<Card>()) c->setActive(false);
        const char* shown[] = {"S6", "S9", "H10", "C7", "D13"};
        for (int i = 0; i < 5; ++i) {
            SceneObject* c = table->findChild(shown[i]);
            ASSERT_NE(c, nullptr) << shown[i];
            c->setActive(true);
            c->setLocalScale(glm::vec3(2.3f));
            c->setLocalPosition({-500.0f + 250.0f * i, 0.0f, 0.0f});
            if (i == 1) c->setLocalEulerAngles({0, 0, 180});
        }
        platform::engine().step(0.0);
        EXPECT_TRUE(r.saveScreenshot(std::string(dir) + "/card_faces_large.png", why)) << why;
    }
    platform::Engine::reset();
}

}  // namespace
