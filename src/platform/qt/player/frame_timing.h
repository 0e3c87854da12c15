#pragma once

// Where the frames of a movie with a steady frame rate start, in seconds of
// the movie's time: the first frame starts at `first`, and one follows every
// 1 / fps seconds. Without a known rate (fps ≤ 0) a time stands for itself.

namespace qf::frame_timing {

// The start of the frame shown at t (the last frame that starts at or before
// t); the first frame's start for any t before it.
double frameStartAtOrBefore(double t, double first, double fps);

// The start of the frame after the one shown at t.
double nextFrameStart(double t, double first, double fps);

// The start of the frame before the one shown at t (never before first).
double previousFrameStart(double t, double first, double fps);

}  // namespace qf::frame_timing
