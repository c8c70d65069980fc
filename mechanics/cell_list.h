// Cell lists written the way the level notes list them: "row:col,col; row:col".
// Parsed at compile time for the data tables; a malformed list stops the build.
#pragma once

#include <string_view>

namespace cell_list {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr void SkipSpaces(std::string_view text, std::size_t& i) {
  while (i < text.size() && text[i] == ' ') ++i;
}

constexpr int ReadNumber(std::string_view text, std::size_t& i) {
  SkipSpaces(text, i);
  if (i >= text.size() || !IsDigit(text[i])) throw "cell list: number expected";
  int value = 0;
  while (i < text.size() && IsDigit(text[i])) value = value * 10 + (text[i++] - '0');
  SkipSpaces(text, i);
  return value;
}

// Calls f(row, col) for every listed cell, in the order written.
template <class F>
constexpr void ForEach(std::string_view text, F f) {
  std::size_t i = 0;
  SkipSpaces(text, i);
  while (i < text.size()) {
    const int row = ReadNumber(text, i);
    if (i >= text.size() || text[i] != ':') throw "cell list: ':' expected after the row";
    ++i;
    while (true) {
      f(row, ReadNumber(text, i));
      if (i >= text.size()) return;
      const char separator = text[i++];
      if (separator == ';') break;
      if (separator != ',') throw "cell list: ',' or ';' expected";
    }
    SkipSpaces(text, i);
  }
}

constexpr int Count(std::string_view text) {
  int n = 0;
  ForEach(text, [&n](int, int) { ++n; });
  return n;
}

}  // namespace cell_list
