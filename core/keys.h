// DirectInput keyboard codes of the keys the game reads.
#pragma once

namespace key {
constexpr int Esc = 0x01;
constexpr int W = 0x11;
constexpr int R = 0x13;
constexpr int Enter = 0x1C;
constexpr int LeftCtrl = 0x1D;
constexpr int A = 0x1E;
constexpr int S = 0x1F;
constexpr int D = 0x20;
constexpr int F = 0x21;
constexpr int G = 0x22;  // the game's loop: shows or hides the ghost
constexpr int LeftShift = 0x2A;
constexpr int Z = 0x2C;
constexpr int RightShift = 0x36;
constexpr int Space = 0x39;
constexpr int F2 = 0x3C;
constexpr int RightCtrl = 0x9D;
constexpr int Up = 0xC8;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
constexpr int End = 0xCF;
constexpr int Down = 0xD0;
constexpr int Delete = 0xD3;
}  // namespace key

constexpr int kKeyCount = 256;
constexpr int kJumpWindow = 15;  // a jump key starts a jump only in its first 15 held passes
