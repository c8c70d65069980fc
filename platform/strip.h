// A strip below the picture for a tool's own lines (velmora-replay-watch's
// pass, time, speed and verdict), never drawn into the game's picture. Only
// the SDL platform has one.
#pragma once

// Before PlatformInit: a strip `height` pixels tall below the picture (0, the
// default: none). The picture stays 640 x 480 and the window shows the two
// together. Returns 0, or -1 for a height outside 0..240.
int SetStripHeight(int height);
// The strip's text (lines split at '\n'), white on black, shown from the next
// PresentFrame on. Returns 0, or -1 when there is no strip.
int SetStripText(const char* text);
