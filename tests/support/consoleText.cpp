// tests/support/consoleText.cpp: console cells to text; the attribute byte is left out.
#include "support/consoleText.h"

#include "platform/platform.h"

// Turns console cells into strings: consoleRow keeps the low byte of each cell, and the other
// functions join or search its rows.
std::string consoleRow(int row, bool trimmed) {
    std::string text;
    for (int column = 0; column < consoleColumns; ++column) text += char(consoleCell(column, row) & 0xFF);
    while (trimmed && !text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string consoleText() {
    std::string text;
    for (int row = 0; row < consoleRows; ++row) text += consoleRow(row, false) + "\n";
    return text;
}

// A `line` with trailing blanks never matches, because the rows lose theirs; an empty one matches
// a blank row.
bool consoleShows(const std::string& line) {
    for (int row = 0; row < consoleRows; ++row)
        if (consoleRow(row) == line) return true;
    return false;
}

std::string consoleRun() {
    std::string text;
    for (int row = 0; row < consoleRows; ++row) text += consoleRow(row, false);
    return text;
}

bool consoleHas(const std::string& text) { return consoleRun().find(text) != std::string::npos; }
