#pragma once

// The window benchmark's trimming case: a user trims a 4K movie by keyboard
// while its export is under way, next to a plain player's frame step.

#include <string>
#include <vector>

#include "window/window_bench_support.h"

namespace qf::bench {

// The handle Quillframe's presses move: Right on the start handle, Left on
// the end handle; mpv steps the same way, with its "." key from the first
// frame and its "," key from the last.
enum class Handle { start, end };

// 2 s after the 4K movie's first picture, 20 presses 500 ms apart (Quillframe:
// a click on the handle, then the arrow key, through the UI agent; mpv: the
// key through its IPC socket): from each press to its new frame on the
// screen (the last presses wait up to 30 s for theirs), the median and the
// slowest of the presses, and the program's peak resident memory and most
// threads up to 5 s after the last frame.
void measureTrimming(const Setup& setup, Program program, Handle handle, Table& table);

// The table's rows of the case, in order.
std::vector<std::string> trimmingRows();

}  // namespace qf::bench
