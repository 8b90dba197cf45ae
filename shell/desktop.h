// shell/desktop.h: what the emulator tells the desktop around its window, and what it takes
// from it: the window title, one-line messages on the status row below the picture, and files
// dropped on the window. The decisions live here, over the platform's plain calls, so they are
// tested without a window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The Apple in use, by its model and its ROM's identification bytes: "Apple ][", "Apple ][ Plus",
// "Apple //e" or "Apple //e Enhanced".
const char* appleModelName();
// "Tandrel - <model> - <image in drive 1, or "no disk"> - F10 menu", the image by its file name
// without the folder.
void composeWindowTitle(char* out, size_t capacity);
// Gives the platform the title for the machine as it stands (cheap when nothing changed).
void updateWindowTitle();

// --- The status row: frame rows 192 to 199, in the message colour.
// Columns that a message may fill; the last one stays clear of the drive lights' corner.
constexpr int statusRowColumns = 44;
constexpr uint32_t statusMessageMs = 5000;
// What the window shows once the first menu is left, and the terminal with it in full.
constexpr const char* startHintText = "F10 menu F9 debug F11 speed Alt+Enter full";
constexpr const char* startHintTerminalText =
    "Keys: F10 menu, F9 debugger, F11 full speed, Alt+Enter full screen.";
// "<what>: <file name without its folder>", cut to the row: the name is what a short row loses.
// The terminal gets the whole path; the row shows any byte it cannot draw as '?'.
void composeStatusLine(char (&row)[statusRowColumns + 1], const char* what, const char* path);
// Shows `text` (cut to statusRowColumns) from `nowMs` for statusMessageMs. The Apple may draw
// over the row's upper half, so refreshStatusRow draws it again every slice while it lasts.
void showStatusMessage(const char* text, uint64_t nowMs);
// A message to follow the one shown (or shown at once when the row is free), for its own
// statusMessageMs; at most statusRowQueueSize wait, and showStatusMessage clears them.
constexpr int statusRowQueueSize = 4;
void queueStatusMessage(const char* text);
// Once per slice: keeps the message drawn, and once its time is over shows the next one waiting
// or blanks the row and has the picture drawn anew under it.
void refreshStatusRow(uint64_t nowMs);
// The message on the row, or "" when none.
const char* statusMessage();
// The start-up hint, on the status row and the terminal, with the window only (it names the
// window's keys); `backend` is the one running.
void showStartHint(Backend backend, uint64_t nowMs);

// --- Files dropped on the window.
enum class DropKind : uint8_t { DiskImage, HardDiskImage, StateImage, Other };
// By the names the file selector lists for a drive and for state images; a hard-disk image is
// a ".hdv", or a ".po" too long for a floppy disk.
DropKind dropKindFor(const char* path);
// Acts on one dropped file as the menus would for it, and says what came of it on the status
// row and on the terminal. An empty path is a name the desktop gave too long to take.
void handleDroppedFile(const char* path, uint64_t nowMs);
// The run loop's call: every file dropped since the last one, in order.
void takeDroppedFiles(uint64_t nowMs);

// What the drives met while the Apple worked them (a track that could not be read or written
// back): the whole sentence on the terminal's error stream, "Drive 1 <gist>: <file>" on the row.
void tellDiskMessages(uint64_t nowMs);
// The run loop's call after every slice: the window's notice, dropped files, the status row,
// the title.
void serveDesktop();

// No message on the row (tests and start-up).
void resetDesktop();
