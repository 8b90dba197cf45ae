// tests/support/golden.h: pictures compared pixel for pixel with PNG files under tests/golden/.
// A mismatch writes <name>.actual.png beside the golden for review; GOLDEN_UPDATE=1 in the
// environment rewrites the golden instead.
#pragma once
#include <cstdint>
#include <gtest/gtest.h>

// `indices` is width x height palette indices, row-major, shown through `rgb` (256 entries,
// 8 bits a component). Passes when tests/golden/<name>.png holds exactly those colours.
::testing::AssertionResult matchesGolden(const char* name, const uint8_t* indices, int width, int height,
                                         const uint8_t (*rgb)[3]);
// The display's frame through the display's palette (the 8-bit master copy).
::testing::AssertionResult frameMatchesGolden(const char* name);
