// ui/fileSelector.cpp: the file selector: the current folder in five columns, a highlight bar
// moved by the cursor keys, folders entered, a path or a new name typed. The folder is read
// with opendir (never a shell), into one fixed table, and the folder of entry is always made
// current again on the way out.
#include "ui/fileSelector.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cards/printer.h"
#include "cards/diskImage.h"
#include "platform/platform.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "ui/menuScreen.h"
#include "ui/ui.h"

namespace {

constexpr int nameSize = 256;          // a Linux file name is at most 255 bytes
constexpr int pathSize = 4096;         // what getcwd may report
constexpr size_t resultSize = 128;     // the usual caller's buffer, terminator included
constexpr int pageRows = 20;
constexpr int narrowestCell = 16;      // five columns of twenty when the names are short
constexpr int findPrefixSize = 32;     // the letters typed to find a name
constexpr int directoryRowWhole = 35;  // a longer folder is cut and followed by "..."
constexpr int directoryCentre = 39;
constexpr int directoryRow = 0;
constexpr int firstListRow = 2;
constexpr int titleRow = 22;
constexpr int lineWidth = 79;          // what row 23 may hold without wrapping
constexpr uint8_t ruleCharacter = 0xC4;
constexpr uint8_t backspaceKey = 0x08;
constexpr uint8_t lineFeedKey = 0x0A;
constexpr uint16_t escapeWord = 0x011B;
constexpr const char* helpLine =
    " Arrows move, <ENTER> selects, <ESC> exits, letters find  Folder names end in /";
constexpr const char* newFilePrompt = "Type filename or <ENTER> to cancel: ";
constexpr const char* folderPrompt = "Enter folder path or <ENTER> to cancel: ";
constexpr const char* diskImageFilter = fileSelectorDiskImageFilter;

enum class EntryKind : uint8_t { NewFile, GoToFolder, Folder, File };
struct Entry {
    char name[nameSize];
    EntryKind kind;
};

enum class Mode : uint8_t { Closed, List, Prompt };
enum class Prompt : uint8_t { NewFile, GoToFolder };
enum class Move : uint8_t { None, Home, End, Up, Down, Left, Right, PageUp, PageDown };

struct Selector {
    Entry entries[fileSelectorMaxEntries];
    int count;
    int cursor;
    int top;
    const char* title;
    char* result;
    size_t resultCapacity;       // the caller's buffer, terminator included
    const char* filter;
    bool allowNewFile;
    int entryFolder = -1;        // an O_PATH descriptor of the folder of entry, or -1
    char entryPath[pathSize];    // its path too, in case the descriptor could not be had
    bool entryPathKnown;
    Mode mode;
    Prompt prompt;
    char line[menuLineSize];
    int lineLength;
    char notice[lineWidth + 1];  // said on the title row until the next key
    bool noticeShown;
    int cellWidth;               // as wide as the longest name needs, up to the whole row
    int pageSlots;               // twenty entries for each column that fits
    char findPrefix[findPrefixSize];
    int findLength;
};
Selector selector = {};

// What a cell shows of an entry: its name as the console can show it, a folder's with '/' after
// it. `room` characters at most: a longer one keeps its first room - 1 and a '~' (only a name
// longer than the whole row is cut; the bottom row then shows it whole).
int shownName(const Entry& entry, char* out, int room) {
    char safe[nameSize + 1];
    int length = menuSafeText(entry.name, safe, nameSize);
    if (entry.kind == EntryKind::Folder) {
        safe[length++] = '/';
        safe[length] = '\0';
    }
    if (length <= room) {
        std::memcpy(out, safe, size_t(length) + 1);
        return length;
    }
    std::memcpy(out, safe, size_t(room - 1));
    out[room - 1] = '~';
    out[room] = '\0';
    return room;
}

bool endsWithNoCase(const char* name, const char* ending) {
    const size_t nameLength = std::strlen(name);
    const size_t endingLength = std::strlen(ending);
    return nameLength >= endingLength && strcasecmp(name + nameLength - endingLength, ending) == 0;
}

bool passesFilter(const char* name) { return fileSelectorListsName(name, selector.filter); }

void setNotice(const char* format, const char* detail) {
    std::snprintf(selector.notice, sizeof selector.notice, format, detail);
}

void writeRule() {
    for (int column = 0; column < consoleColumns; column++) consolePutChar(ruleCharacter);
}

// The title row holds the title, a prompt or a notice; cut to the row so nothing wraps.
void writeTitleRow(const char* text) {
    char safe[lineWidth + 1];
    menuSafeText(text, safe, sizeof safe);
    consoleSetAttribute(menuAttribute);
    consoleGotoXY(0, titleRow);
    consoleClearToEndOfLine();
    consolePrint(safe);
}

bool currentFolder(char path[pathSize]) {
    if (getcwd(path, pathSize) != nullptr) return true;
    path[0] = '\0';
    return false;
}

void writeDirectoryRow() {
    char path[pathSize];
    char shown[pathSize];
    if (!currentFolder(path)) std::snprintf(path, sizeof path, "%s", "(folder without a known path)");
    const int length = menuSafeText(path, shown, sizeof shown);
    consoleSetAttribute(menuAttribute);
    consoleGotoXY(0, directoryRow);
    consoleClearToEndOfLine();
    if (length <= directoryRowWhole) {
        consoleGotoXY(directoryCentre - length / 2, directoryRow);
        consolePrintf("%s\r\n", shown);
    } else {
        consolePrintf("%.*s...\r\n", directoryRowWhole, shown);
    }
    writeRule();
}

void fillEntry(Entry& entry, const char* name, EntryKind kind) {
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.kind = kind;
}

void addEntry(const char* name, EntryKind kind) {
    fillEntry(selector.entries[selector.count++], name, kind);
}

// Directories and regular files are listed (a link counts as what it points to); devices,
// pipes, sockets, broken links and hidden dot-files are not, as DOS keeps system and hidden
// files out of the list. "." and ".." are folders, except at "/" where they lead nowhere.
bool listedKind(DIR* folder, const dirent* item, bool atRoot, EntryKind& kind) {
    const char* name = item->d_name;
    const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (dots) {
        kind = EntryKind::Folder;
        return !atRoot;
    }
    if (name[0] == '.') return false;
    unsigned char type = item->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat status;
        if (fstatat(dirfd(folder), name, &status, 0) != 0) return false;
        type = S_ISDIR(status.st_mode) ? DT_DIR : (S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN);
    }
    if (type == DT_DIR) {
        kind = EntryKind::Folder;
        return true;
    }
    kind = EntryKind::File;
    return type == DT_REG && passesFilter(name);
}

// Linux reports a folder in no useful order, so the list is sorted by name, letter case
// aside; "." and ".." lead.
int dotRank(const char* name) {
    if (std::strcmp(name, ".") == 0) return 0;
    if (std::strcmp(name, "..") == 0) return 1;
    return 2;
}

bool entryBefore(const Entry& a, const Entry& b) {
    const int rankA = dotRank(a.name);
    const int rankB = dotRank(b.name);
    if (rankA != rankB) return rankA < rankB;
    const int order = strcasecmp(a.name, b.name);
    return order != 0 ? order < 0 : std::strcmp(a.name, b.name) < 0;
}

// Every name of the folder is looked at, so that a folder with more than the table holds shows
// the first ones by name, not whichever the system happened to report first: the listed entries
// are kept as a heap whose top is the last by name, and a later name that sorts before it takes
// its place.
void readFolder() {
    DIR* folder = opendir(".");
    if (folder == nullptr) {
        setNotice("This folder cannot be read (%s)", std::strerror(errno));
        return;
    }
    char path[pathSize];
    const bool atRoot = currentFolder(path) && std::strcmp(path, "/") == 0;
    Entry* listed = selector.entries + selector.count;
    const int room = fileSelectorMaxEntries - selector.count;
    int kept = 0;
    long leftOut = 0;
    static Entry candidate;
    while (const dirent* item = readdir(folder)) {
        EntryKind kind = EntryKind::File;
        if (!listedKind(folder, item, atRoot, kind)) continue;
        if (kept < room) {
            fillEntry(listed[kept++], item->d_name, kind);
            std::push_heap(listed, listed + kept, entryBefore);
            continue;
        }
        ++leftOut;
        fillEntry(candidate, item->d_name, kind);
        if (!entryBefore(candidate, listed[0])) continue;
        std::pop_heap(listed, listed + kept, entryBefore);
        listed[kept - 1] = candidate;
        std::push_heap(listed, listed + kept, entryBefore);
    }
    closedir(folder);
    selector.count += kept;
    std::sort(listed, listed + kept, entryBefore);
    if (leftOut > 0) {
        std::snprintf(selector.notice, sizeof selector.notice,
                      "%ld entries of this folder are left out: the list holds %d", leftOut, fileSelectorMaxEntries);
    }
}

void writeBottomRows() {
    writeTitleRow(selector.title != nullptr ? selector.title : "");
    consolePrint("\r\n");
    writeRule();
    consolePrint(helpLine);
}

void clearList() {
    for (int row = firstListRow; row < titleRow; row++) {
        consoleGotoXY(0, row);
        consoleClearToEndOfLine();
    }
}

// Columns as wide as the longest name with a blank on each side, at least as wide as the five
// columns of old, and one column of the whole row when the names are longer than that.
void fitColumns() {
    int longest = 0;
    for (int i = 0; i < selector.count; i++) {
        char shown[nameSize + 1];
        longest = std::max(longest, shownName(selector.entries[i], shown, nameSize));
    }
    selector.cellWidth = std::clamp(longest + 2, narrowestCell, consoleColumns);
    selector.pageSlots = pageRows * (consoleColumns / selector.cellWidth);
}

void buildListing() {
    selector.count = 0;
    selector.cursor = 0;
    selector.top = 0;
    if (selector.allowNewFile) addEntry(fileSelectorNewFileEntry, EntryKind::NewFile);
    addEntry(fileSelectorGoToFolderEntry, EntryKind::GoToFolder);
    writeDirectoryRow();
    readFolder();
    fitColumns();
    writeBottomRows();
    clearList();
}

// The bottom row: the help line, or the highlighted entry's whole name when its cell cut it
// (names that share their first twelve characters look alike there).
void writeNameRow() {
    char safe[nameSize];
    const int length = menuSafeText(selector.entries[selector.cursor].name, safe, sizeof safe);
    consoleSetAttribute(menuAttribute);
    consoleGotoXY(0, consoleRows - 1);
    consoleClearToEndOfLine();
    if (length <= selector.cellWidth - 3) {
        consolePrint(helpLine);
    } else if (length < lineWidth) {
        consolePrintf(" %s", safe);
    } else {
        consolePrintf(" %.*s...", lineWidth - 4, safe);
    }
}

void showPage() {
    Selector& s = selector;
    if (s.cursor < s.top) {
        s.top = s.cursor - s.cursor % pageRows;
    } else {
        while (s.cursor >= s.top + s.pageSlots) s.top += pageRows;
    }
    if (s.top < 0) s.top = 0;
    for (int slot = 0; slot < s.pageSlots; slot++) {
        const int index = s.top + slot;
        consoleGotoXY(s.cellWidth * (slot / pageRows), firstListRow + slot % pageRows);
        if (index < s.count) {
            char name[consoleColumns + 1];
            shownName(s.entries[index], name, s.cellWidth - 2);
            consoleSetAttribute(index == s.cursor ? menuHighlightAttribute : menuAttribute);
            consolePrintf(" %-*s ", s.cellWidth - 2, name);
        } else {
            consoleSetAttribute(menuAttribute);
            consolePrintf("%*s", s.cellWidth, "");
        }
    }
    writeNameRow();
    consoleSetAttribute(menuAttribute);
    if (s.notice[0] != '\0') {
        writeTitleRow(s.notice);
        s.notice[0] = '\0';
        s.noticeShown = true;
    }
}

void restoreEntryFolder() {
    bool back = false;
    if (selector.entryFolder >= 0) {
        back = fchdir(selector.entryFolder) == 0;
        close(selector.entryFolder);
        selector.entryFolder = -1;
    }
    if (!back && selector.entryPathKnown) back = chdir(selector.entryPath) == 0;
    (void)back;   // nothing more can be done about a folder that has gone
}

void closeSelector() {
    menuClearScreen();
    restoreEntryFolder();
    consoleSetCursor(CursorShape::Normal);
    selector.mode = Mode::Closed;
}

// Hands `path` back whole, or, when it does not fit the caller's buffer, says so and stays:
// a cut path would name another file. A null path did not even fit the working buffer.
void finishWith(const char* path) {
    if (path == nullptr || std::strlen(path) >= selector.resultCapacity) {
        char notice[lineWidth + 1];
        std::snprintf(notice, sizeof notice, "That path is longer than %zu characters and cannot be used",
                      selector.resultCapacity - 1);
        setNotice("%s", notice);
        showPage();
        return;
    }
    std::memcpy(selector.result, path, std::strlen(path) + 1);
    closeSelector();
}

// false when even this buffer is too small; the path is then as good as too long.
bool joinPath(const char* folder, const char* name, char out[pathSize]) {
    const size_t length = std::strlen(folder);
    const bool slash = length > 0 && folder[length - 1] == '/';
    const int written = std::snprintf(out, pathSize, "%s%s%s", folder, slash ? "" : "/", name);
    return written >= 0 && written < pathSize;
}

// "~" and "~/..." at the start of a typed path mean the home folder, as in a Linux shell.
void expandHome(const char* typed, char out[pathSize]) {
    const char* home = std::getenv("HOME");
    const bool tilde = typed[0] == '~' && (typed[1] == '\0' || typed[1] == '/');
    if (!tilde || home == nullptr || home[0] == '\0') {
        std::snprintf(out, pathSize, "%s", typed);
        return;
    }
    std::snprintf(out, pathSize, "%s%s", home, typed + 1);
}

bool sameFolder(const char* path, int folder) {
    struct stat a;
    struct stat b;
    if (folder < 0 || stat(path, &a) != 0 || fstat(folder, &b) != 0) return false;
    return sameFile(a, b);
}

// A new name typed without a path is meant for the folder on the screen, so it is joined to
// it; in the folder of entry, and for the printer's device name, the name is kept as typed.
void finishWithNewName(const char* typed) {
    char expanded[pathSize];
    expandHome(typed, expanded);
    char folder[pathSize];
    const bool keepAsTyped = expanded[0] == '/' || strcasecmp(expanded, printerDeviceName) == 0 ||
                             !currentFolder(folder) || sameFolder(".", selector.entryFolder);
    if (keepAsTyped) {
        finishWith(expanded);
        return;
    }
    char path[pathSize];
    finishWith(joinPath(folder, expanded, path) ? path : nullptr);
}

void enterFolder(const char* name) {
    if (chdir(name) != 0) setNotice("That folder cannot be opened (%s)", std::strerror(errno));
    buildListing();
    showPage();
}

void goToFolder(const char* typed) {
    char expanded[pathSize];
    expandHome(typed, expanded);
    enterFolder(expanded);
}

void chooseFile(const char* name) {
    char folder[pathSize];
    if (!currentFolder(folder)) {
        setNotice("%s", "This folder has no path that can be handed back");
        showPage();
        return;
    }
    char path[pathSize];
    finishWith(joinPath(folder, name, path) ? path : nullptr);
}

// The prompt's echo: the question and as much of the end of the line as fits the row, so a
// long name never wraps onto the rule below.
void drawPromptLine() {
    const char* question = selector.prompt == Prompt::NewFile ? newFilePrompt : folderPrompt;
    const int room = lineWidth - int(std::strlen(question));
    const int from = selector.lineLength > room ? selector.lineLength - room : 0;
    writeTitleRow(question);
    consolePrint(selector.line + from);
    consoleGotoXY(int(std::strlen(question)) + selector.lineLength - from, titleRow);
}

void openPrompt(Prompt prompt) {
    selector.mode = Mode::Prompt;
    selector.prompt = prompt;
    selector.line[0] = '\0';
    selector.lineLength = 0;
    drawPromptLine();
    consoleSetCursor(CursorShape::Normal);
}

void closePrompt() {
    selector.mode = Mode::List;
    writeTitleRow(selector.title != nullptr ? selector.title : "");
    consoleSetCursor(CursorShape::Hidden);
    if (selector.lineLength == 0) {
        showPage();
    } else if (selector.prompt == Prompt::NewFile) {
        finishWithNewName(selector.line);
    } else {
        goToFolder(selector.line);
    }
}

// Line editing as at the other prompts: Backspace rubs out, ESC empties the line, and ESC on
// an empty line (or keys that have run out) cancels the prompt; the selector stays open.
void takePromptKey(uint16_t word) {
    if (menuIsExtendedKey(word)) return;
    const uint8_t character = uint8_t(word & 0xFF);
    Selector& s = selector;
    if (character == menuEnterKey || character == lineFeedKey) {
        closePrompt();
        return;
    }
    if (character == menuEscapeKey) {
        if (s.lineLength == 0) {
            closePrompt();
            return;
        }
        s.lineLength = 0;
    } else if (character == backspaceKey) {
        if (s.lineLength > 0) s.lineLength--;
    } else if (character >= 0x20 && character < 0x7F && s.lineLength + 1 < int(menuLineSize)) {
        s.line[s.lineLength++] = char(character);
    } else {
        return;   // control and non-ASCII bytes make no part of a Linux name typed here
    }
    s.line[s.lineLength] = '\0';
    drawPromptLine();
}

void actOnEntry() {
    const Entry& entry = selector.entries[selector.cursor];
    switch (entry.kind) {
    case EntryKind::NewFile: openPrompt(Prompt::NewFile); break;
    case EntryKind::GoToFolder: openPrompt(Prompt::GoToFolder); break;
    case EntryKind::Folder: enterFolder(entry.name); break;
    case EntryKind::File: chooseFile(entry.name); break;
    }
}

Move moveFor(uint16_t word) {
    if (!menuIsExtendedKey(word)) return Move::None;
    switch (word >> 8) {
    case 0x47: return Move::Home;
    case 0x48: return Move::Up;
    case 0x49: return Move::PageUp;
    case 0x4B: return Move::Left;
    case 0x4D: return Move::Right;
    case 0x4F: return Move::End;
    case 0x50: return Move::Down;
    case 0x51: return Move::PageDown;
    default: return Move::None;
    }
}

int movedCursor(Move move) {
    const int last = selector.count - 1;
    const int cursor = selector.cursor;
    switch (move) {
    case Move::Home: return 0;
    case Move::End: return last;
    case Move::Up: return std::max(cursor - 1, 0);
    case Move::Down: return std::min(cursor + 1, last);
    case Move::Left: return std::max(cursor - pageRows, 0);
    case Move::Right: return std::min(cursor + pageRows, last);
    case Move::PageUp: return std::max(cursor - selector.pageSlots, 0);
    case Move::PageDown: return std::min(cursor + selector.pageSlots, last);
    case Move::None: break;
    }
    return cursor;
}

// Page Up and Page Down move the view a page and the cursor with it, the view held to the
// columns that hold entries.
void moveViewAPage(int direction) {
    Selector& s = selector;
    const int columnsUsed = (s.count + pageRows - 1) / pageRows;
    const int lastTop = std::max(0, columnsUsed * pageRows - s.pageSlots);
    s.top = std::clamp(s.top + direction * s.pageSlots, 0, lastTop);
    s.cursor = direction > 0 ? movedCursor(Move::PageDown) : movedCursor(Move::PageUp);
    showPage();
}

bool startsWithNoCase(const char* name, const char* prefix, int length) { return strncasecmp(name, prefix, size_t(length)) == 0; }

int firstStartingWith(const char* prefix, int length) {
    for (int i = 0; i < selector.count; i++) {
        const EntryKind kind = selector.entries[i].kind;
        if ((kind == EntryKind::File || kind == EntryKind::Folder) && startsWithNoCase(selector.entries[i].name, prefix, length))
            return i;
    }
    return -1;
}

// Letters typed one after another find the first name that starts with them, letter case aside;
// when none does, the last letter alone starts a new search. A name found nowhere moves nothing.
void findTyped(char character) {
    Selector& s = selector;
    if (s.findLength + 1 >= findPrefixSize) s.findLength = 0;
    s.findPrefix[s.findLength++] = character;
    int found = firstStartingWith(s.findPrefix, s.findLength);
    if (found < 0 && s.findLength > 1) {
        s.findPrefix[0] = character;
        s.findLength = 1;
        found = firstStartingWith(s.findPrefix, s.findLength);
    }
    if (found < 0) return;
    s.cursor = found;
    showPage();
}

void takeListKey(uint16_t word) {
    if (selector.noticeShown) {
        writeTitleRow(selector.title != nullptr ? selector.title : "");
        selector.noticeShown = false;
    }
    const uint8_t character = uint8_t(word & 0xFF);
    const Move move = moveFor(word);
    if (move != Move::None || menuIsExtendedKey(word) || character < 0x20 || character >= 0x7F) selector.findLength = 0;
    if (move == Move::PageUp || move == Move::PageDown) {
        moveViewAPage(move == Move::PageDown ? 1 : -1);
    } else if (move != Move::None) {
        selector.cursor = movedCursor(move);
        showPage();
    } else if (menuIsExtendedKey(word)) {
        return;
    } else if (character >= 0x20 && character < 0x7F) {
        findTyped(char(character));
    } else if (character == menuEscapeKey) {
        selector.result[0] = '\0';
        closeSelector();
    } else if (character == menuEnterKey || character == lineFeedKey) {
        actOnEntry();
    }
}

}  // namespace

// Extensions are compared without regard to case: Linux keeps names as they were written.
bool fileSelectorListsName(const char* name, const char* filter) {
    if (filter == nullptr || filter[0] == '\0') return true;
    if (std::strcmp(filter, diskImageFilter) == 0) return hasDiskImageExtension(name);
    return endsWithNoCase(name, filter);
}

void fileSelectorOpen(const char* title, char result[128], const char* filter, bool allowNewFile) {
    fileSelectorOpenFor(title, result, resultSize, filter, allowNewFile);
}

void fileSelectorOpenFor(const char* title, char* result, size_t capacity, const char* filter, bool allowNewFile) {
    Selector& s = selector;
    if (s.mode != Mode::Closed) restoreEntryFolder();   // a selector left open is given up
    s.title = title;
    s.result = result;
    s.resultCapacity = capacity;
    s.filter = filter;
    s.allowNewFile = allowNewFile;
    s.notice[0] = '\0';
    s.noticeShown = false;
    s.findLength = 0;
    result[0] = '\0';
    s.entryFolder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    s.entryPathKnown = currentFolder(s.entryPath);
    s.mode = Mode::List;
    consoleSetAttribute(menuAttribute);
    consoleSetCursor(CursorShape::Hidden);
    consoleClear();
    buildListing();
    showPage();
}

int fileSelectorCellWidth() { return selector.cellWidth; }

bool fileSelectorTakeKey(uint16_t word) {
    if (selector.mode == Mode::Prompt) {
        takePromptKey(word);
    } else if (selector.mode == Mode::List) {
        takeListKey(word);
    }
    return selector.mode != Mode::Closed;
}

void selectFile(const char* title, char result[128], const char* filter, bool allowNewFile) {
    selectPath(title, result, resultSize, filter, allowNewFile);
}

void selectPath(const char* title, char* result, size_t capacity, const char* filter, bool allowNewFile) {
    fileSelectorOpenFor(title, result, capacity, filter, allowNewFile);
    uint16_t word = 0;
    do {
        // no key can ever come: ESC, which cancels a prompt and then the selector
        if (!shellWaitKey(word)) word = escapeWord;
    } while (fileSelectorTakeKey(word));
}
