// Included before every source of the browser build: Debian's Emscripten
// ships a C++ library older than the compiler's C++20 and lacks std::bit_cast.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
