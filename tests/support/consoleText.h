// tests/support/consoleText.h: the 80 x 25 console read back as text, for tests that look for
// a message or compare a whole screen with golden text.
#pragma once
#include <string>

// One console row as its characters: all 80 cells, or with trailing blanks dropped.
std::string consoleRow(int row, bool trimmed = true);
// The whole console, one line of 80 characters per row, so padding is compared too.
std::string consoleText();
// Whether some row, trailing blanks dropped, is exactly `line`.
bool consoleShows(const std::string& line);
// The rows one after another without line ends, so a message that wraps onto the next row
// reads whole; and whether `text` stands anywhere in it.
std::string consoleRun();
bool consoleHas(const std::string& text);
