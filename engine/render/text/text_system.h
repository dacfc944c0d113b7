// The font system's life: start (set-up file, page sets, fonts, default fonts, default style) and
// stop, and the end-of-frame slot that flushes queued text.
#pragma once

#include <cstdint>

namespace RZ {
struct CTextItem;
}  // namespace RZ

// Engine start: the text clip rectangle covers the screen, the font system starts, the default
// text style is made.
void FontSystemStart(int32_t screenWidth, int32_t screenHeight);
// The same on the screen engine start was given.
void FontSystemStart();
// Engine stop: the default style is deleted, then the font system stops (when it was started).
void FontSystemStop();
bool FontSystemStarted();

// End-of-frame slot 13: draws the queued items and empties the queue.
void FlushText(uint32_t argument);
// Keeps an item (its text must live until the flush) to be drawn by FlushText.
void QueueTextItem(const RZ::CTextItem& item);
