#pragma once
// What the language tests look at on a screen: every visible text by the object that shows it, and
// which texts may read the same in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "cards/card.h"
#include "platform/ads_standin.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/render_sdl.h"
#include "platform/ui.h"
#include "support/layout_check.h"

namespace language_check {

using platform::engine;

// Texts that are the same in every language: the languages' own names, the keys' names as the
// keyboard has them, numbers and signs.
inline bool sameInEveryLanguage(const std::string& text) {
    static const std::set<std::string> names{"English", "Enter", "Esc"};
    if (names.count(text)) return true;
    static const std::regex word("[A-Za-z]{2,}");
    return !std::regex_search(text, word);
}

// Every visible text of the scene as it is now, by the object that shows it.
inline std::map<std::string, std::string> shownTexts() {
    std::map<std::string, std::string> out;
    for (platform::Text* t : engine().findComponents<platform::Text>()) {
        if (t->mText.empty() || t->mColor.a <= 0.0f) continue;
        platform::SceneObject* o = t->sceneObject();
        std::string path = o->name();
        for (platform::SceneObject* p = o->parent(); p; p = p->parent()) path = p->name() + "/" + path;
        out[path] = t->mText;
    }
    return out;
}

// Texts shown exactly as the English run showed them at the same place, but for those that read the
// same in every language and those the player or a service gave (names, codes): one line each.
inline std::string untranslated(const std::map<std::string, std::string>& english,
                                const std::map<std::string, std::string>& shown,
                                const std::set<std::string>& given = {}) {
    std::string out;
    for (const auto& [where, text] : shown) {
        auto it = english.find(where);
        if (it != english.end() && it->second == text && !sameInEveryLanguage(text) && !given.count(text))
            out += "\n  " + where + ": \"" + text + "\"";
    }
    return out;
}

inline bool inCard(const platform::SceneObject* o) {
    for (; o; o = o->parent())
        if (o->getComponent<Card>()) return true;
    return false;
}

// What the layout checker looks for on a screen at `size`. Legibility at the smallest window is the
// layout test's (960x540); here the question is whether the words fit.
inline layout::Options screenOptions(glm::ivec2 size) {
    layout::Options o;
    if (size.x < platform::MIN_WINDOW_SIZE.x) o.smallestTextPixels = 0.0f;
    // The ad's invisible guards round its close and skip buttons reach past them.
    o.skip = [](const platform::SceneObject* x) {
        return x->name() == platform::AdNetwork::CLOSE_GUARD || x->name() == "AdSkipGuard";
    };
    return o;
}

// The same at a table, where the cards fan over each other on purpose (what they cover still
// counts).
inline layout::Options tableOptions(glm::ivec2 size) {
    layout::Options o = screenOptions(size);
    o.skip = [](const platform::SceneObject* x) { return x->getComponent<Card>() != nullptr; };
    o.mayOverlap = [](const platform::SceneObject* a, const platform::SceneObject* b) {
        return inCard(a) && inCard(b);
    };
    return o;
}

// The screen as it is now, drawn at 1280x720 and at 800x450: no text overflows its button, panel or
// line, runs into another or leaves the screen. MINDI_LANGUAGE_SHOTS=DIR keeps every picture looked
// at, as DIR/<shot>-<width>.png, to look at them too.
inline void expectWordsFit(std::string shot, bool atTable = false) {
    std::replace(shot.begin(), shot.end(), ' ', '-');
    for (glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(800, 450)}) {
        platform::OffscreenRenderer r(size.x, size.y);
        const layout::Options o = atTable ? tableOptions(size) : screenOptions(size);
        EXPECT_EQ(layout::report(layout::faults(r, o)), "") << "at " << size.x << "x" << size.y;
        if (const char* dir = std::getenv("MINDI_LANGUAGE_SHOTS")) {
            std::string why;
            EXPECT_TRUE(
                r.saveScreenshot(std::string(dir) + "/" + shot + "-" + std::to_string(size.x) + ".png", why))
                << why;
        }
    }
}

}  // namespace language_check
