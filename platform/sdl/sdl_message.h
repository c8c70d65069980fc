#pragma once
#include <cstddef>
#include <string>

// The text of an error box as X11's simple message box can show it: that box
// draws with a core font that may lack every character outside ASCII (a
// folder named 画像 came out as garbage) and never wraps (one line grew wider
// than the screen). Characters outside ASCII become \uXXXX (bytes that are no
// UTF-8, \xHH), with a closing line saying so; lines are wrapped at `width`
// columns, at spaces, or after a '/' inside a long path.
std::string ReadableMessageText(const std::string& text, std::size_t width = 72);
