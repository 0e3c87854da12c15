#pragma once

// Gives back to the system the memory that freed blocks leave in the C
// library's arenas. Large short-lived work on many threads (an export's
// decoders and encoder) leaves some in every thread's arena, which the
// process would otherwise keep while it idles. Any thread; it takes a few
// milliseconds. Nothing in a sanitizer's build, whose allocator is its own
// (the C library's arenas are then never set up, and trimming them crashes).

namespace qf {

void returnFreedMemory();

}  // namespace qf
