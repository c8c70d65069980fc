// The browser calls the game, not the other way round: instead of a loop
// around PresentFrame, the page's main hands a frame function to the browser's
// animation frames. Only the browser build has this.
#pragma once

namespace web_platform {

// Calls frame(passes) at every animation frame in which passes (1 or more) are
// due at 60 passes per second. The game stands still, and does not catch up
// afterwards, while the page is hidden or the window has lost focus. Returns at
// once; the browser keeps calling.
void RunAnimationFrames(void (*frame)(int passes));

// Passes run since PlatformInit, all frames together (the page's clock check).
long long PassesRun();
// Frames drawn into the canvas and frames left as they were (equal to the
// one on the canvas), since the page opened.
long long FramesDrawn();
long long FramesSkipped();

}  // namespace web_platform
