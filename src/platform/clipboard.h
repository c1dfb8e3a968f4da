#pragma once
// The system's clipboard, and where a browser page lives: for passing a table's code or link on.
#include <string>

namespace platform {

// Puts a text on the clipboard; false when there is none to use (no display), with a log line.
bool copyToClipboard(const std::string& text);
// The address of the page the game runs in, without its query ("https://cards.example.org/play/");
// empty off the browser.
std::string pageAddress();

}  // namespace platform
