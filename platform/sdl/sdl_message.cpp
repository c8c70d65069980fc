// A message box needs no window of the game's own, nor SDL's video started.
#include "platform/sdl/sdl_message.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace {

// Every character outside printable ASCII as an escape; `escaped` tells whether any was.
std::string AsciiOnly(const std::string& text, bool& escaped) {
  std::string out;
  char code[16];
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += (byte >= 0x20 && byte != 0x7f) || byte == '\n' ? static_cast<char>(byte) : '?';
      escaped |= !((byte >= 0x20 && byte != 0x7f) || byte == '\n');
      ++i;
      continue;
    }
    escaped = true;
    // The length a lead byte announces, and the bits it carries.
    std::size_t length = 0;
    char32_t point = 0;
    if ((byte & 0xe0) == 0xc0) length = 2, point = byte & 0x1f;
    else if ((byte & 0xf0) == 0xe0) length = 3, point = byte & 0x0f;
    else if ((byte & 0xf8) == 0xf0) length = 4, point = byte & 0x07;
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xc0) == 0x80;
      point = (point << 6) | (next & 0x3f);
    }
    if (whole) {
      std::snprintf(code, sizeof code, point > 0xffff ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(point));
      i += length;
    } else {
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      ++i;
    }
    out += code;
  }
  return out;
}

// One paragraph (no newline in it) as lines of at most `width` columns.
void Wrap(const std::string& paragraph, std::size_t width, std::string& out) {
  std::string line;
  std::size_t start = 0;
  while (start <= paragraph.size()) {
    std::size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    std::string word = paragraph.substr(start, end - start);
    start = end + 1;
    // A word wider than a line: break it after a '/' (or anywhere, without one).
    while (word.size() > width) {
      if (!line.empty()) {
        out += line + '\n';
        line.clear();
      }
      std::size_t cut = word.rfind('/', width - 1);
      cut = cut == std::string::npos || cut == 0 ? width : cut + 1;
      out += word.substr(0, cut) + '\n';
      word.erase(0, cut);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  out += line;
}

}  // namespace

std::string ReadableMessageText(const std::string& text, std::size_t width) {
  if (width < 8) width = 8;
  bool escaped = false;
  const std::string ascii = AsciiOnly(text, escaped);
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = ascii.find('\n', start);
    Wrap(ascii.substr(start, end == std::string::npos ? std::string::npos : end - start), width, out);
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  if (escaped) {
    out += '\n';
    Wrap("(\\uXXXX stands for the character of that Unicode number; the text as it is went to standard error.)",
         width, out);
  }
  return out;
}

int ShowErrorMessage(const char* text) {
  const std::string shown = ReadableMessageText(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora", shown.c_str(), nullptr) == 0 ? 0 : -1;
}
