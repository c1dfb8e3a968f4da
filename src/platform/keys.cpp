/*
 * Records in which frame each key last went down, so that a press reads as true for one frame and
 * then lapses without any clearing. press() queues the key and makes sure the frame hook is in
 * place; the hook stamps the queued keys with the current frame number, and pressed() and
 * anyPressed() compare those stamps with the engine's count.
 */
#include "platform/keys.h"

#include <array>
#include <vector>

#include "platform/engine.h"

namespace platform {

namespace {

constexpr size_t KEY_COUNT = static_cast<size_t>(Key::NewMatch) + 1;
// Indexed by the enum's value, so the order must match Key. A name left out would leave a null
// pointer that fromName() compares against.
constexpr std::array<const char*, KEY_COUNT> NAMES{
    "Left", "Right", "Up", "Down", "Enter", "Space", "F11", "H", "L", "M", "S", "T", "Help", "NewMatch"};

struct KeyState {
    std::vector<Key> queue;
    uint64_t lastFrame = 0;                   // the frame any key last went down in; 0 never
    std::array<uint64_t, KEY_COUNT> frame{};  // the frame each key last went down in; 0 never
    int hook = 0;
    std::function<bool()> blocker;
    bool keyboard = true;
};

KeyState& st() {
    static KeyState s;
    return s;
}

bool dispatch() {
    KeyState& s = st();
    std::vector<Key> keys;
    keys.swap(s.queue);
    const uint64_t now = engine().frameCount();
    // Asked once per dispatch, so one answer holds for the whole batch. Blocked presses are
    // dropped, not kept for later.
    const bool blocked = s.blocker && s.blocker();
    for (Key k : keys)
        if (!blocked || k == Key::F11) s.frame[static_cast<size_t>(k)] = s.lastFrame = now;
    return false;
}

// The engine drops its hooks when it is reset; the first press after that puts ours back.
void ensureHook() {
    KeyState& s = st();
    if (s.hook != 0 && engine().hasFrameHook(s.hook)) return;
    // Stamps from before the reset must go, or one could equal a frame number of the restarted
    // engine.
    s.frame.fill(0);
    s.lastFrame = 0;
    s.hook = engine().addFrameHook(dispatch);
}

}  // namespace

void Keys::press(Key key) {
    ensureHook();
    st().queue.push_back(key);
}

bool Keys::pressed(Key key) {
    uint64_t f = st().frame[static_cast<size_t>(key)];
    // The hook check covers the time between a reset and the next press, when old stamps are still
    // there.
    return f != 0 && f == engine().frameCount() && st().hook != 0 && engine().hasFrameHook(st().hook);
}

bool Keys::anyPressed() {
    const uint64_t f = st().lastFrame;
    return f != 0 && f == engine().frameCount() && st().hook != 0 && engine().hasFrameHook(st().hook);
}

void Keys::setBlocker(std::function<bool()> blocker) {
    st().blocker = std::move(blocker);
}

void Keys::setKeyboard(bool present) {
    st().keyboard = present;
}

bool Keys::keyboard() {
    return st().keyboard;
}

void Keys::clear() {
    st().queue.clear();
    st().frame.fill(0);
    st().lastFrame = 0;
}

const char* Keys::name(Key key) {
    return NAMES[static_cast<size_t>(key)];
}

std::optional<Key> Keys::fromName(const std::string& name) {
    for (size_t i = 0; i < KEY_COUNT; ++i)
        if (name == NAMES[i]) return static_cast<Key>(i);
    return std::nullopt;
}

}  // namespace platform
