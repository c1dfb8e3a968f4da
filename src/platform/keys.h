#pragma once
// Keyboard keys beyond the back key (Escape stays Input's back key). Back ends and scripts queue
// presses; they are dispatched at the start of the next frame and read with pressed() during it.
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Help: F1 or "?"; NewMatch: Ctrl+N (not in a browser, whose own shortcut it is).
enum class Key { Left, Right, Up, Down, Enter, Space, F11, H, L, M, S, T, Help, NewMatch };

class Keys {
  public:
    static void press(Key key);
    // True during the frame in which the key went down.
    static bool pressed(Key key);
    // Whether any key went down during this frame (most frames: none, and nothing to read).
    static bool anyPressed();
    // Enter or Space.
    static bool confirmPressed() { return pressed(Key::Enter) || pressed(Key::Space); }
    // While the blocker says so (a full-screen ad on top), presses never reach the scenes; F11 is
    // the window's and always passes.
    static void setBlocker(std::function<bool()> blocker);
    // Forgets queued and current presses (a fresh engine).
    static void clear();
    // Whether the player has a keyboard to read keys' hints for: yes unless the back end knows
    // there is none (a touch screen with no key pressed yet). Not forgotten by clear().
    static void setKeyboard(bool present);
    static bool keyboard();

    // "Left", "Right", "Up", "Down", "Enter", "Space", "F11", "H", "L", "M", "S", "T", "Help",
    // "NewMatch".
    static const char* name(Key key);
    static std::optional<Key> fromName(const std::string& name);
};

}  // namespace platform
