// tests/support/golden.h: pictures compared pixel for pixel with PNG files under tests/golden/,
// and screens of text with text files there. A mismatch writes <name>.actual.png (or .txt)
// beside the golden for review; GOLDEN_UPDATE=1 in the environment rewrites the golden instead.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>

// Reads a PNG as 8-bit RGB rows; false when it cannot be read.
bool readPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);
// `indices` is width x height palette indices, row-major, shown through `rgb` (256 entries,
// 8 bits a component). Passes when tests/golden/<name>.png holds exactly those colours.
::testing::AssertionResult matchesGolden(const char* name, const uint8_t* indices, int width, int height,
                                         const uint8_t (*rgb)[3]);
// The display's frame through the display's palette (the 8-bit master copy).
::testing::AssertionResult frameMatchesGolden(const char* name);
// The display's full-resolution picture as the screenshot shows it, every row twice (640 x 400),
// through the same palette.
::testing::AssertionResult fullPictureMatchesGolden(const char* name);
// `actual` against tests/golden/<name>.txt, byte for byte; `what` names the screen in the
// failure ("console", "text page"), which a caller may follow with its own report.
::testing::AssertionResult textMatchesGolden(const char* name, const std::string& actual, const char* what);
