#pragma once
// What a screen reader needs of the canvas: the controls the player can reach now with their
// names, and at the table the hand (which cards may be played), whose turn it is, the trump and
// the trick. The page keeps a live region and a list of buttons from it (web/shell/boot.js).
#include <nlohmann/json.hpp>
#include <string>

namespace app::web {

nlohmann::json describe();
// A tap on the middle of the named control (or card of the hand), where the player could reach it.
bool activate(const std::string& object);

}  // namespace app::web
