#pragma once

// What a screen reader reads of the movie's length on a player view: the
// trimming strip's selected length, the ranges of its handles and play head,
// and the range of the controls' position slider. GUI thread.

#include <gtest/gtest.h>

namespace qf {
class PlayerView;
}

namespace qf::test {

// Whether the strip selects the whole movie, seconds long, and every slider
// spans it; says what differs when not.
::testing::AssertionResult spansWholeMovie(PlayerView& view, double seconds);

}  // namespace qf::test
