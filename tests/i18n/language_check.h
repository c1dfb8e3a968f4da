#pragma once
// What the language tests look at on a screen: every visible text by the object that shows it, and
// which texts may read the same in every language.
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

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

}  // namespace language_check
