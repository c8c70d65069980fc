/*
 * Draws text from a 5x7 dot font by turning the glyph table into a coverage test for Canvas::Fill
 * instead of copying bitmaps. Find and Lit answer whether a character has a given dot, and
 * NearText grows that into a distance test: a point counts when it lies within grow pixels of a
 * lit dot's square. DrawText runs this test over the text's box up to three times, for shadow,
 * outline and fill, so each layer composites over the one before.
 */
#include "font.h"

#include <array>
#include <cmath>

namespace pictures {
namespace {

struct Glyph {
  char ch;
  std::array<const char*, 7> rows;
};

// '#' is a lit dot. Lower case letters sit on the same baseline as capitals.
constexpr Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'a', {"     ", "     ", " ### ", "#   #", "#   #", "#  ##", " ## #"}},
    {'e', {"     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "}},
    {'l', {" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'m', {"     ", "     ", "## # ", "# # #", "# # #", "# # #", "#   #"}},
    {'o', {"     ", "     ", " ### ", "#   #", "#   #", "#   #", " ### "}},
    {'r', {"     ", "     ", "# ## ", "##  #", "#    ", "#    ", "#    "}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
};

// Linear search of the table. It returns nullptr for any character not in it, including space,
// which then draws nothing but still takes up one advance.
const Glyph* Find(char ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;
}

// Dots outside the grid and a null glyph count as unlit, so NearText can probe freely around a
// character.
bool Lit(const Glyph* g, int col, int row) {
  return g && col >= 0 && col < 5 && row >= 0 && row < 7 && g->rows[row][col] == '#';
}

constexpr int kAdvance = 6;  // dots per character, one of them spacing

// True when (px, py) lies within grow pixels of a lit dot of the text.
bool NearText(std::string_view text, float x, float y, float scale, float grow, float px,
              float py) {
  // Converts the pixel position to font-dot coordinates from the text origin: with x 100, scale 2
  // and px 113, gx is 6.5, so index 1 picks the second character and cx is its dot column 0.
  const float gx = (px - x) / scale, gy = (py - y) / scale;
  // Dots within grow pixels lie at most ceil(grow / scale) dots away, plus one for the dot the
  // point falls in; grow 5 at scale 12 gives a reach of 2.
  const int reach = static_cast<int>(std::ceil(grow / scale)) + 1;
  const int index = static_cast<int>(std::floor(gx / kAdvance));
  // Neighbouring characters are checked because an outline around the edge dots of one character
  // spills into the next one's cell.
  for (int i = index - 1; i <= index + 1; ++i) {
    if (i < 0 || i >= static_cast<int>(text.size())) continue;
    const Glyph* g = Find(text[i]);
    if (!g) continue;
    const int cx = static_cast<int>(std::floor(gx)) - i * kAdvance;
    const int cy = static_cast<int>(std::floor(gy));
    for (int row = cy - reach; row <= cy + reach; ++row) {
      for (int col = cx - reach; col <= cx + reach; ++col) {
        if (!Lit(g, col, row)) continue;
        const float left = x + (i * kAdvance + col) * scale, top = y + row * scale;
        // Horizontal gap between the point and the dot's square, zero when the point lies within
        // the square's span.
        const float dx = std::max({left - px, 0.0f, px - (left + scale)});
        const float dy = std::max({top - py, 0.0f, py - (top + scale)});
        // The grow test measures to the nearest point of the square; when grow is 0 or below, only
        // points inside a dot count.
        if (dx * dx + dy * dy <= grow * grow && (grow > 0 || (dx == 0 && dy == 0))) return true;
      }
    }
  }
  return false;
}

}  // namespace

float TextWidth(std::string_view text, float scale) {
  // Each character advances 6 dots and the trailing gap is dropped, so "Velmora" at scale 12 is
  // (42 - 1) x 12 = 492 pixels; empty text is 0.
  return text.empty() ? 0 : (text.size() * kAdvance - 1) * scale;
}

float TextHeight(float scale) { return 7 * scale; }

void DrawText(Canvas& c, float x, float y, std::string_view text, const TextStyle& s) {
  const float w = TextWidth(text, s.scale), h = TextHeight(s.scale);
  // A margin of the outline plus one pixel, so the Fill box holds the whole grown outline and its
  // anti-aliased edge.
  const float m = s.outline + 1;
  auto layer = [&](float ox, float oy, float grow, const Paint& paint) {
    c.Fill(x + ox - m, y + oy - m, x + ox + w + m, y + oy + h + m,
           [&](float px, float py) { return NearText(text, x + ox, y + oy, s.scale, grow, px, py); },
           paint);
  };
  // Shadow, outline and fill go in that order, each composited over the last; the shadow grows by
  // the outline width so that it matches the outlined shape.
  if (s.shadowX != 0 || s.shadowY != 0) layer(s.shadowX, s.shadowY, s.outline, s.shadowColour);
  if (s.outline > 0) layer(0, 0, s.outline, s.outlineColour);
  layer(0, 0, 0, s.fill);
}

void DrawTextCentred(Canvas& c, float cx, float y, std::string_view text, const TextStyle& s) {
  // Rounding puts the text on a whole pixel: "CLEAR!" at scale 11 is 385 wide, so centred on 320
  // it starts at 127.5, which rounds to 128.
  DrawText(c, std::round(cx - TextWidth(text, s.scale) / 2), y, text, s);
}

}  // namespace pictures
