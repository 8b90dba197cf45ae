// tests/ui/fileSelectorTest.cpp: the file selector on folders made in a temporary directory,
// driven by typed keys: the path handed back, the folder of entry made current again, the
// filters, paging across the five columns, the two prompts and the screen itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/fileSelector.h"
#include "ui/ui.h"
#include "support/golden.h"
#include "support/scratchDir.h"

namespace {

namespace fs = std::filesystem;

// Drives the file selector with key words and checks the console cells, the result buffer and the
// current folder. Scripts such as {D5}{ENTER} become words in keysFor; the fixture's run queues
// them for selectFile, while other tests call fileSelectorOpen and pass words to
// fileSelectorTakeKey, which returns false once the selector has closed. slotText, shownEntries
// and highlightedSlot turn cells back into the list as a user sees it. The current folder and HOME
// belong to the whole process, so the fixture saves them first and puts them back afterwards.
constexpr uint16_t escKey = 0x011B;
constexpr int titleRow = 22;

struct KeyToken {
    const char* name;
    uint16_t word;
};
// D and PADDOWN share the high byte 0x50 and differ in the low one, 0xE0 against 0, so both forms
// of the down key can be typed. No word here is zero, which lets keysFor use zero for an unknown
// name.
constexpr KeyToken keyTokens[] = {
    {"D", 0x50E0},     {"U", 0x48E0},   {"L", 0x4BE0},   {"R", 0x4DE0},     {"HOME", 0x47E0},
    {"END", 0x4FE0},   {"PGUP", 0x49E0}, {"PGDN", 0x51E0}, {"ENTER", 0x1C0D}, {"LF", 0x1C0A},
    {"ESC", escKey},   {"BS", 0x0E08},   {"F10", 0x4400}, {"PADDOWN", 0x5000},   // keypad 2, Num Lock off
};

// Keys as text: plain characters are typed as they are, {NAME} or {NAMEn} is a key (n times),
// {ROOT} types the test's temporary directory.
std::vector<uint16_t> keysFor(const std::string& script, const std::string& root) {
    std::vector<uint16_t> words;
    for (size_t i = 0; i < script.size(); i++) {
        if (script[i] != '{') {
            words.push_back(uint16_t(uint8_t(script[i])));
            continue;
        }
        // For {D5} at i = 0, end is 3 and the token is D5. Leaving i on the closing brace lets the
        // loop's own step move past it, so a script has to close each brace it opens.
        const size_t end = script.find('}', i);
        std::string token = script.substr(i + 1, end - i - 1);
        i = end;
        if (token == "ROOT") {
            for (const char c : root) words.push_back(uint16_t(uint8_t(c)));
            continue;
        }
        int times = 1;
        const size_t digits = token.find_first_of("0123456789");
        // Digits after a name are a repeat count, so D5 becomes D five times and a plain D is
        // typed once. F10 is exempt because its digits are part of the name.
        if (digits != std::string::npos && token != "F10") {
            times = std::stoi(token.substr(digits));
            token = token.substr(0, digits);
        }
        uint16_t word = 0;
        for (const KeyToken& key : keyTokens) {
            if (token == key.name) word = key.word;
        }
        // This marks the test as failed but does not stop it, so a misspelt key shows up by name
        // in the output.
        EXPECT_NE(word, 0) << "unknown key {" << token << "}";
        for (int n = 0; n < times; n++) words.push_back(word);
    }
    return words;
}

std::string cellText(int column, int row, int width) {
    std::string text;
    for (int x = column; x < column + width; x++) {
        // A cell holds its character in the low byte and its attribute in the high byte. The rule
        // character 0xC4 reads as a dash and other unprintable codes as a dot, so the text has
        // exactly one character per cell and columns can be counted in it.
        const uint8_t c = uint8_t(consoleCell(x, row) & 0xFF);
        text += c == 0xC4 ? '-' : (c >= 0x20 && c < 0x7F ? char(c) : '.');
    }
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// The page's slots: twenty for each column of the selector's cell width.
int pageSlots() { return 20 * (80 / fileSelectorCellWidth()); }

// A slot's cell text, blanks around it dropped.
std::string slotText(int slot) {
    // Slots run down a column before moving right, and the list starts on row 2. With a width of
    // 16, slot 27 is in column 27 / 20 = 1, so its text starts at x = 16 on row 2 + 7 = 9.
    const int width = fileSelectorCellWidth();
    return trimmed(cellText(width * (slot / 20), 2 + slot % 20, width));
}

// The page as shown: every non-empty cell's text, column by column.
std::vector<std::string> shownEntries() {
    std::vector<std::string> entries;
    for (int slot = 0; slot < pageSlots(); slot++) {
        const std::string cell = slotText(slot);
        // Blank slots are dropped, so the result gives the order of the entries but not where a
        // gap lay.
        if (!cell.empty()) entries.push_back(cell);
    }
    return entries;
}

// The slot drawn black on light grey; -1 when none or more than one is.
int highlightedSlot() {
    int found = -1;
    const int width = fileSelectorCellWidth();
    for (int slot = 0; slot < pageSlots(); slot++) {
        const int column = width * (slot / 20);
        const int row = 2 + slot % 20;
        bool lit = true;
        // The whole width of the cell must carry attribute 0x70; a bar that covers just the name
        // does not count as a highlight.
        for (int x = column; x < column + width; x++) lit = lit && (consoleCell(x, row) >> 8) == 0x70;
        if (!lit) continue;
        // A second lit slot gives the same -1 as none at all, so callers that expect a slot number
        // also prove that there is a single highlight.
        if (found >= 0) return -1;
        found = slot;
    }
    return found;
}

// Gives each test its own scratch folder, with HOME pointing inside it, so that neither the user's
// files nor the real home folder affect a listing. Paths passed to the helpers are relative to
// root. A test makes its folders, enters one, and then opens the selector, which takes the current
// folder as its start.
class FileSelector : public ::testing::Test {
protected:
    void SetUp() override {
        platformReset();
        resetShellKeyboard();
        original = fs::current_path();
        ASSERT_TRUE(scratch.ok());
        // Symbolic links are resolved here because the current folder is reported without them,
        // and the tests compare the two paths as they stand.
        root = fs::canonical(scratch.root());
        const char* home = std::getenv("HOME");
        // Kept apart from savedHome so that TearDown can tell an unset HOME from an empty one; a
        // null pointer must not reach the string either.
        hadHome = home != nullptr;
        if (hadHome) savedHome = home;
        makeFolder("home");
        setenv("HOME", (root / "home").c_str(), 1);
    }
    void TearDown() override {
        // Moves out of the scratch folder before the fixture's members are destroyed.
        fs::current_path(original);
        if (hadHome) {
            setenv("HOME", savedHome.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        // Few tests make the locked folder. With an error code the call reports its absence there
        // instead of throwing.
        std::error_code ignored;
        fs::permissions(root / "locked", fs::perms::owner_all, ignored);   // so the folder can go
    }

    // The stream does not create folders, so the parent has to exist already. The temporary closes
    // at the end of the statement, and the file is complete before the selector looks for it.
    void makeFile(const std::string& relative) { std::ofstream(root / relative) << "x"; }
    void makeFolder(const std::string& relative) { fs::create_directories(root / relative); }
    // The folder most cases start from.
    void makeStartFolder() {
        makeFolder("start/SUB");
        // The names mix letter case in the extensions and include two files that the disk image
        // filter rejects, a hidden one that the lists leave out, and a name with blanks. SUB has
        // to be made first, as inner.nib goes into it.
        for (const char* name : {"ALPHA.DSK", "beta.dsk", "game.Po", "notes.txt", "saved.pgx",
                                 "A long disk image name.dsk", ".hidden.dsk", "SUB/inner.nib"}) {
            makeFile(std::string("start/") + name);
        }
        makeFolder("other");
        makeFile("other/disk.2mg");
        makeFile("home/mine.dsk");
    }
    void enter(const std::string& relative) { fs::current_path(root / relative); }
    void type(const std::string& script) {
        for (const uint16_t word : keysFor(script, root.string())) platformPushKey(word);
    }
    std::string run(const std::string& script, const char* filter, bool allowNewFile) {
        // The whole script is queued before the selector starts. When the queue runs dry the
        // selector gives up as if cancelled, which the keysRunningOut cases rely on.
        type(script);
        char result[128];
        // With the buffer filled beforehand, an empty result has to come from the selector writing
        // a terminator, not from memory that happened to be zero.
        std::memset(result, 'z', sizeof result);
        selectFile("Title", result, filter, allowNewFile);
        return result;
    }
    std::string expanded(std::string text) const {
        const size_t at = text.find("{ROOT}");
        if (at != std::string::npos) text.replace(at, 6, root.string());
        return text;
    }

    fs::path original;
    ScratchDir scratch;
    fs::path root;
    bool hadHome = false;
    std::string savedHome;
};

// The name labels a failure. AFolderThatCannotBeOpenedLeavesTheListAsItWasAndSaysSo uses the same
// type, but there result holds the message expected on the title row.
struct RunCase {
    const char* name;
    const char* keys;
    const char* result;   // {ROOT} stands for the temporary directory
};
// The highlight starts on entry 0, so {D5} reaches ALPHA.DSK, and it is back on entry 0 after a
// folder is entered. In upThroughDotDot, {D3} picks .. and leads to the root, where {END} finds
// start behind home and other; {D5} there is ALPHA.DSK again.
const RunCase runCases[] = {
    // (New File), (Select Path), ., .., A long disk image name.dsk, ALPHA.DSK, beta.dsk, game.Po, SUB
    {"escapeCancels", "{ESC}", ""},
    {"keysRunningOutCancel", "{D5}", ""},
    {"fileInTheFolderOfEntry", "{D5}{ENTER}", "{ROOT}/start/ALPHA.DSK"},
    {"lineFeedAndKeypadWorkToo", "{PADDOWN}{D5}{LF}", "{ROOT}/start/beta.dsk"},
    {"longNameHandedBackWhole", "{D4}{ENTER}", "{ROOT}/start/A long disk image name.dsk"},
    {"intoAFolderAndAFileThere", "{END}{ENTER}{END}{ENTER}", "{ROOT}/start/SUB/inner.nib"},
    {"upThroughDotDot", "{D3}{ENTER}{END}{ENTER}{D5}{ENTER}", "{ROOT}/start/ALPHA.DSK"},
    {"dotStaysInTheFolder", "{D2}{ENTER}{D6}{ENTER}", "{ROOT}/start/beta.dsk"},
    {"escapeAfterBrowsing", "{END}{ENTER}{D3}{ENTER}{ESC}", ""},
    {"functionKeysIgnored", "{F10}{D5}{F10}qx{ENTER}", "{ROOT}/start/ALPHA.DSK"},
    {"newNameInTheFolderOfEntryKeptAsTyped", "{ENTER}new.dsk{ENTER}", "new.dsk"},
    {"newNameInABrowsedFolderJoinedToIt", "{END}{ENTER}{ENTER}x.dsk{ENTER}", "{ROOT}/start/SUB/x.dsk"},
    {"newNameWithAPathKept", "{END}{ENTER}{ENTER}{ROOT}/y.dsk{ENTER}", "{ROOT}/y.dsk"},
    {"printerDeviceNameKept", "{END}{ENTER}{ENTER}prn{ENTER}", "prn"},
    {"newNameAtHome", "{END}{ENTER}{ENTER}~/n.dsk{ENTER}", "{ROOT}/home/n.dsk"},
    {"emptyNameCancelsOnlyThePrompt", "{ENTER}{ENTER}{D5}{ENTER}", "{ROOT}/start/ALPHA.DSK"},
    {"backspaceRubsOut", "{ENTER}abc{BS}{BS}d{ENTER}", "ad"},
    {"escapeEmptiesTheLine", "{ENTER}xyz{ESC}q{ENTER}", "q"},
    {"escapeOnAnEmptyLineCancelsThePrompt", "{ENTER}{ESC}{D5}{ENTER}", "{ROOT}/start/ALPHA.DSK"},
    {"keysRunningOutAtAPrompt", "{ENTER}half", ""},
    {"goToAFolderByPath", "{D}{ENTER}{ROOT}/other{ENTER}{END}{ENTER}", "{ROOT}/other/disk.2mg"},
    {"goToHome", "{D}{ENTER}~{ENTER}{END}{ENTER}", "{ROOT}/home/mine.dsk"},
    {"goToAMissingFolderStays", "{D}{ENTER}nowhere{ENTER}{D5}{ENTER}", "{ROOT}/start/ALPHA.DSK"},
    {"goToCancelled", "{D}{ENTER}{ENTER}{D4}{ENTER}", "{ROOT}/start/ALPHA.DSK"},
};

TEST_F(FileSelector, HandsBackThePathAndComesBackToTheFolderOfEntry) {
    makeStartFolder();
    for (const RunCase& c : runCases) {
        SCOPED_TRACE(c.name);
        // All the cases share one fixture, so keys and screen contents of the case before must not
        // carry over.
        platformReset();
        enter("start");
        EXPECT_EQ(run(c.keys, "._img_", true), expanded(c.result));
        // Holds for cases that browsed elsewhere and for cancelled ones too: the selector moves
        // between folders but has to return to the one it started in.
        EXPECT_EQ(fs::current_path(), root / "start");
        EXPECT_EQ(consoleCursorShape(), CursorShape::Normal);
        EXPECT_EQ(consoleCell(0, 22), 0x0720);   // the screen is left cleared
        uint16_t left = 0;
        // A word still queued would mean that the selector closed too early, for instance on the
        // first {ENTER} of a script that has two.
        EXPECT_FALSE(platformPollKey(left)) << "keys were left unread";
    }
}

struct FilterCase {
    const char* name;
    const char* filter;
    bool allowNewFile;
    std::vector<std::string> shown;
};

TEST_F(FileSelector, ListsFoldersAndTheFilesThatPassTheFilter) {
    makeStartFolder();
    // Folders are listed whatever the filter is, and they follow the files. A filter matches an
    // extension without regard to case, as .PGX finds saved.pgx, and ._img_ accepts several disk
    // image extensions at once.
    const FilterCase cases[] = {
        {"diskImagesAnyCase", "._img_", true,
         {"(New File)", "(Select Path)", "./", "../", "A long disk image name.dsk", "ALPHA.DSK", "beta.dsk", "game.Po", "SUB/"}},
        {"stateImagesWithoutNewFile", ".PGX", false, {"(Select Path)", "./", "../", "saved.pgx", "SUB/"}},
        {"lowerCaseFilter", ".txt", false, {"(Select Path)", "./", "../", "notes.txt", "SUB/"}},
        {"nothingPasses", ".ROM", true, {"(New File)", "(Select Path)", "./", "../", "SUB/"}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        platformReset();
        enter("start");
        char result[128];
        fileSelectorOpen("Title", result, c.filter, c.allowNewFile);
        EXPECT_EQ(shownEntries(), c.shown);
        EXPECT_EQ(highlightedSlot(), 0);
        EXPECT_EQ(consoleCursorShape(), CursorShape::Hidden);
        // Escape closes the selector, hence false, and the result must then be an empty string.
        EXPECT_FALSE(fileSelectorTakeKey(escKey));
        EXPECT_EQ(result[0], '\0');
    }
}

TEST_F(FileSelector, DiskImagesIncludeWozInAnyCase) {
    makeFolder("woz");
    // The last two names are near misses: d.wozz has a longer extension, and woz has none at all.
    for (const char* name : {"a.WOZ", "b.woz", "c.wOz", "d.wozz", "woz"}) makeFile(std::string("woz/") + name);
    enter("woz");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", false);
    const std::vector<std::string> expected = {"(Select Path)", "./", "../", "a.WOZ", "b.woz", "c.wOz"};
    EXPECT_EQ(shownEntries(), expected);
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
}

TEST_F(FileSelector, NamesThatWouldMoveTheCursorAreShownSafelyAndHandedBackExactly) {
    makeFolder("odd");
    const std::string control = std::string("bad\nname\x01") + ".dsk";
    makeFile("odd/" + control);
    // The literal is split because b and e are hexadecimal digits and would otherwise be read as
    // part of the escape.
    makeFile("odd/\xC3\x9C" "ber.dsk");   // "Über" in UTF-8
    enter("odd");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", false);
    // The newline, the 0x01 byte and the two-byte letter are each drawn as one question mark, so a
    // name keeps to its row.
    const std::vector<std::string> expected = {"(Select Path)", "./", "../", "bad?name?.dsk", "?ber.dsk"};
    EXPECT_EQ(shownEntries(), expected);
    // Without (New File), three steps down from (Select Path) reach the first odd name. The result
    // has to contain the real bytes, not the question marks, or the file could not be opened.
    for (const char* key : {"{D3}", "{ENTER}"}) {
        for (const uint16_t word : keysFor(key, "")) fileSelectorTakeKey(word);
    }
    EXPECT_EQ(std::string(result), (root / "odd" / control).string());
}

// Entries 0 to 3 are (New File), (Select Path), "." and ".."; then f000.dsk to f245.dsk.
TEST_F(FileSelector, PagesScrollByWholeColumnsAndAlwaysShowTheCursor) {
    makeFolder("many");
    for (int n = 0; n < 246; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "many/f%03d.dsk", n);
        makeFile(name);
    }
    std::vector<std::string> names = {"(New File)", "(Select Path)", "./", "../"};
    for (int n = 0; n < 246; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.dsk", n);
        names.push_back(name);
    }
    // Turns a cell's text back into an index in the full list, which tells how far the view has
    // scrolled; -1 means the text is no entry's.
    auto indexOf = [&](const std::string& shown) {
        for (size_t i = 0; i < names.size(); i++) {
            if (names[i] == shown) return int(i);
        }
        return -1;
    };
    struct Step {
        const char* key;
        int cursor, top;
    };
    // Page Up and Page Down move the view a page, and the cursor with it, up to the last columns.
    const Step steps[] = {
        {"{PGDN}", 100, 100}, {"{PGDN}", 200, 160}, {"{PGDN}", 249, 160}, {"{PGDN}", 249, 160},
        {"{D}", 249, 160},    {"{L}", 229, 160},    {"{U}", 228, 160},    {"{PGUP}", 128, 60},
        {"{HOME}", 0, 0},     {"{U}", 0, 0},        {"{R}", 20, 0},       {"{END}", 249, 160},
        {"{R}", 249, 160},    {"{PGUP}", 149, 60},  {"{PGUP}", 49, 0},    {"{PGUP}", 0, 0},
    };
    enter("many");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", true);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.key) + " to " + std::to_string(step.cursor));
        for (const uint16_t word : keysFor(step.key, "")) EXPECT_TRUE(fileSelectorTakeKey(word));
        const int top = indexOf(slotText(0));
        const int slot = highlightedSlot();
        EXPECT_EQ(top, step.top);
        // Stops the test here, because -1 is not a slot whose text can be read below.
        ASSERT_GE(slot, 0);
        EXPECT_EQ(top + slot, step.cursor);
        // The line before checks the highlight by position, this one by name, so a view that
        // scrolled without redrawing its cells would be caught.
        EXPECT_EQ(indexOf(slotText(slot)), step.cursor);
    }
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
}

// Columns are as wide as the longest name needs with a blank each side: five of 16 for short
// names, fewer and wider for longer ones, one of the whole row for a name longer than that.
TEST_F(FileSelector, ColumnsAreAsWideAsTheNamesNeed) {
    struct WidthCase {
        const char* folder;
        int longest;   // the length of the longest name made there
        int width;
    };
    // A width is the longest name plus two blanks, held between 16 and 80: 8 gives 16, 30 gives
    // 32, 78 gives exactly 80, and 120 is cut down to 80.
    const WidthCase cases[] = {
        {"short", 8, 16}, {"fourteen", 14, 16}, {"thirty", 30, 32}, {"sixty", 60, 62}, {"long", 78, 80}, {"longer", 120, 80},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.folder);
        makeFolder(c.folder);
        // The four characters taken off are those of the .dsk extension, so the full name has the
        // length given in the table.
        makeFile(std::string(c.folder) + "/" + std::string(size_t(c.longest) - 4, 'n') + ".dsk");
        makeFile(std::string(c.folder) + "/a.dsk");
        enter(c.folder);
        char result[128];
        fileSelectorOpen("Title", result, "._img_", true);
        EXPECT_EQ(fileSelectorCellWidth(), c.width);
        // A full-width cell has room for 78 characters between its blanks: 77 of the name and a
        // tilde to mark the cut.
        const std::string cut = c.longest > 78 ? std::string(77, 'n') + "~" : std::string(size_t(c.longest) - 4, 'n') + ".dsk";
        const std::vector<std::string> shown = {"(New File)", "(Select Path)", "./", "../", "a.dsk", cut};
        EXPECT_EQ(shownEntries(), shown);
        EXPECT_FALSE(fileSelectorTakeKey(escKey));
    }
}

// Letters typed one after another jump to the first name that starts with them, letter case
// aside; when none does, the last letter alone is looked for; a letter no name starts with
// moves nothing. A movement key starts the next search afresh.
TEST_F(FileSelector, TypedLettersFindTheFirstNameThatStartsWithThem) {
    makeStartFolder();
    struct FindCase {
        const char* keys;
        const char* highlighted;
    };
    // A blank sorts before l, so a finds the long name first and al moves on to ALPHA.DSK. For gb
    // no name fits both letters, so b alone finds beta.dsk; for bz not even z fits, and the
    // highlight stays where b put it.
    const FindCase cases[] = {
        {"b", "beta.dsk"},         {"G", "game.Po"},
        {"a", "A long disk image name.dsk"},
        {"al", "ALPHA.DSK"},       {"alp", "ALPHA.DSK"},
        {"s", "SUB/"},             {"bz", "beta.dsk"},
        {"gb", "beta.dsk"},        {"q", "(New File)"},
        {"b{HOME}g", "game.Po"},   {"a{D}", "ALPHA.DSK"},
        {"..", "../"},             {"(", "(New File)"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.keys);
        enter("start");
        char result[128];
        fileSelectorOpen("Title", result, "._img_", true);
        for (const uint16_t word : keysFor(c.keys, "")) EXPECT_TRUE(fileSelectorTakeKey(word));
        ASSERT_GE(highlightedSlot(), 0);
        EXPECT_EQ(slotText(highlightedSlot()), c.highlighted);
        EXPECT_FALSE(fileSelectorTakeKey(escKey));
    }
}

TEST_F(FileSelector, AnEmptyListHoldsTheFixedEntriesAndEndReachesTheLast) {
    makeFolder("empty");
    enter("empty");
    char result[128];
    // No file here can pass the filter, so the last entry is .. in slot 3, and End must stop there
    // instead of on a blank slot.
    fileSelectorOpen("Title", result, ".PGX", true);
    for (const uint16_t word : keysFor("{END}", "")) fileSelectorTakeKey(word);
    const std::vector<std::string> shown = {"(New File)", "(Select Path)", "./", "../"};
    EXPECT_EQ(shownEntries(), shown);
    EXPECT_EQ(highlightedSlot(), 3);
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
}

TEST_F(FileSelector, TheFilesystemRootListsNoDotEntries) {
    fs::current_path("/");
    char result[128];
    fileSelectorOpen("Title", result, ".PGX", false);
    for (const std::string& entry : shownEntries()) {
        EXPECT_NE(entry, ".\\");
        EXPECT_NE(entry, "..\\");
    }
    // A path of one character is indented by 39 - 1 / 2 = 39 blanks in whole-number division,
    // which leaves 40 after it.
    EXPECT_EQ(cellText(0, 0, 80), std::string(39, ' ') + "/" + std::string(40, ' '));
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
    EXPECT_EQ(fs::current_path(), fs::path("/"));
}

TEST_F(FileSelector, TheFolderIsCentredUpTo35CharactersAndCutAfterThem) {
    const int rootLength = int(root.string().size());
    // The shortest folder made below has 34 characters. It needs a slash and at least one letter
    // after the root, so the root may have at most 32.
    if (rootLength > 32) GTEST_SKIP() << "the temporary directory's path is too long for this test";
    // 35 is the longest path shown whole and 36 the shortest that is cut; 90 is well past the
    // limit, and the root itself needs no extra folder.
    for (const int length : {rootLength, 34, 35, 36, 90}) {
        SCOPED_TRACE(length);
        std::string folder = root.string();
        if (length > rootLength) folder += "/" + std::string(size_t(length - rootLength - 1), 'd');
        fs::create_directories(folder);
        fs::current_path(folder);
        char result[128];
        fileSelectorOpen("Title", result, ".PGX", false);
        // Lengths 34 and 35 are both indented by 39 - 17 = 22 blanks. A cut path starts at the
        // left edge and takes 35 + 3 = 38 cells.
        const std::string expected = length <= 35 ? std::string(size_t(39 - length / 2), ' ') + folder
                                                  : folder.substr(0, 35) + "...";
        EXPECT_EQ(cellText(0, 0, 80), expected + std::string(80 - expected.size(), ' '));
        EXPECT_EQ(cellText(0, 1, 80), std::string(80, '-'));
        EXPECT_FALSE(fileSelectorTakeKey(escKey));
    }
}

TEST_F(FileSelector, APathTooLongForTheResultIsRefusedAndTheSelectorStaysOpen) {
    // The 120 letters with /deep/ before them and /x.dsk after them make 132 characters even
    // without the root, more than the 127 that fit a 128-byte buffer with its terminator.
    const std::string longName(120, 'p');
    makeFolder("deep/" + longName);
    makeFile("deep/" + longName + "/x.dsk");
    struct TooLongCase {
        const char* name;
        std::string start;
        const char* keys;
    };
    // The two cases reach the limit in different ways: one picks a listed file, the other joins a
    // typed name to the folder being browsed.
    const TooLongCase cases[] = {
        {"chosenFile", "deep/" + longName, "{D4}{ENTER}"},
        {"newNameJoinedToABrowsedFolder", "deep", "{END}{ENTER}{ENTER}new.dsk{ENTER}"},
    };
    for (const TooLongCase& c : cases) {
        SCOPED_TRACE(c.name);
        enter(c.start);
        char result[128];
        fileSelectorOpen("Title", result, "._img_", true);
        for (const uint16_t word : keysFor(c.keys, "")) EXPECT_TRUE(fileSelectorTakeKey(word));
        EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), "That path is longer than 127 characters and cannot be used");
        EXPECT_EQ(consoleCursorShape(), CursorShape::Hidden);
        EXPECT_TRUE(fileSelectorTakeKey(0x3B00));   // any key, even an ignored one, puts the title back
        EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), "Title");
        EXPECT_FALSE(fileSelectorTakeKey(escKey));
        EXPECT_EQ(result[0], '\0');
        // The second case had browsed into the long folder, so this also checks the return to the
        // starting one.
        EXPECT_EQ(fs::current_path(), root / c.start);
    }
}

// 3,000 files made last name first, so the order the system reports is no help: the list holds
// the fixed entries, "." and ".." and the first 2,044 names by name, and says how many are not shown.
TEST_F(FileSelector, AFolderOfMoreThanTheTableShowsTheFirstByNameAndSaysHowManyAreLeftOut) {
    makeFolder("crowded");
    for (int n = 2999; n >= 0; n--) {
        char name[32];
        std::snprintf(name, sizeof name, "crowded/n%04d.dsk", n);
        makeFile(name);
    }
    enter("crowded");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", true);
    // The four fixed entries leave 2048 - 4 = 2044 places, and 3000 - 2044 = 956 names do not fit.
    EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), "956 entries of this folder are left out: the list holds 2048");
    // Row 6 is slot 4, the first after the fixed entries. It holds the lowest name although that
    // file was made last.
    EXPECT_EQ(trimmed(cellText(0, 6, 16)), "n0000.dsk");
    for (const uint16_t word : keysFor("{END}", "")) EXPECT_TRUE(fileSelectorTakeKey(word));
    EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), "Title");
    const int slot = highlightedSlot();
    // The last index, 2047, is at 2047 % 20 = 7 in its column, and the view ends with that column
    // as its fifth, so the slot is 80 + 7 = 87.
    EXPECT_EQ(slot, (fileSelectorMaxEntries - 1) % 20 + 80);
    EXPECT_EQ(trimmed(cellText(16 * (slot / 20), 2 + slot % 20, 16)), "n2043.dsk");
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
}

// A name longer than the row makes one column of whole names, where only that one is cut: the
// bottom row shows it whole (or as much of it as the row holds), and the help line for a name
// its cell shows whole.
TEST_F(FileSelector, TheBottomRowShowsTheHighlightedNameWhole) {
    makeFolder("ultima");
    const std::string longest = "Ultima IV Side C " + std::string(80, 'x') + ".dsk";
    for (const std::string& name : {std::string("Ultima IV Side A.dsk"), std::string("Ultima IV Side B.dsk"), longest,
                                    std::string("short.dsk"), std::string("Ultima\nnewline.dsk")}) {
        makeFile("ultima/" + name);
    }
    enter("ultima");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", false);
    // The order follows the real names: a newline sorts before a blank, so the name shown with a
    // question mark comes ahead of the Ultima IV names.
    const std::vector<std::string> shown = {"(Select Path)", "./", "../", "short.dsk", "Ultima?newline.dsk",
                                            "Ultima IV Side A.dsk", "Ultima IV Side B.dsk", longest.substr(0, 77) + "~"};
    EXPECT_EQ(fileSelectorCellWidth(), 80);
    EXPECT_EQ(shownEntries(), shown);
    struct RowCase {
        const char* keys;
        std::string bottomRow;
    };
    // The keys add up from row to row: entry 3 is short.dsk, entry 6 is Side B and entry 7 is the
    // long name. Only the last is cut in its cell, and the bottom row then shows 75 characters of
    // it and three dots.
    const RowCase rows[] = {
        {"{D3}", "Arrows move, <ENTER> selects, <ESC> exits, letters find  Folder names end in /"},
        {"{D3}", "Arrows move, <ENTER> selects, <ESC> exits, letters find  Folder names end in /"},
        {"{D1}", longest.substr(0, 75) + "..."},
    };
    for (const RowCase& row : rows) {
        SCOPED_TRACE(row.keys);
        for (const uint16_t word : keysFor(row.keys, "")) EXPECT_TRUE(fileSelectorTakeKey(word));
        EXPECT_EQ(trimmed(cellText(0, consoleRows - 1, 80)), row.bottomRow);
        EXPECT_EQ(trimmed(cellText(0, consoleRows - 2, 80)), std::string(80, '-'));   // the rule above is whole
    }
    // Three steps up from entry 7 reach entry 4, the name with the newline, which has to come back
    // with that newline in it.
    for (const uint16_t word : keysFor("{U3}{ENTER}", "")) fileSelectorTakeKey(word);
    EXPECT_EQ(std::string(result), (root / "ultima" / "Ultima\nnewline.dsk").string());
}

TEST_F(FileSelector, AFolderThatCannotBeOpenedLeavesTheListAsItWasAndSaysSo) {
    makeStartFolder();
    const RunCase cases[] = {
        {"missingFolder", "{D}{ENTER}nowhere{ENTER}", "That folder cannot be opened (No such file or directory)"},
        {"fileTypedAsAFolder", "{D}{ENTER}ALPHA.DSK{ENTER}", "That folder cannot be opened (Not a directory)"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        enter("start");
        char result[128];
        fileSelectorOpen("Title", result, "._img_", true);
        for (const uint16_t word : keysFor(c.keys, "")) EXPECT_TRUE(fileSelectorTakeKey(word));
        EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), c.result);
        // All nine entries of the start folder are still listed, so the failed move did not clear
        // or rebuild the list.
        EXPECT_EQ(shownEntries().size(), 9u);
        EXPECT_EQ(highlightedSlot(), 0);
        EXPECT_EQ(fs::current_path(), root / "start");
        EXPECT_FALSE(fileSelectorTakeKey(escKey));
    }
}

TEST_F(FileSelector, AListedFolderRemovedBeforeItIsEnteredIsDroppedFromTheList) {
    makeStartFolder();
    enter("start");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", true);
    // The folder goes after the list was drawn, so SUB/ is still on screen when {END}{ENTER} tries
    // to enter it.
    fs::remove_all(root / "start/SUB");
    for (const uint16_t word : keysFor("{END}{ENTER}", "")) EXPECT_TRUE(fileSelectorTakeKey(word));
    EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), "That folder cannot be opened (No such file or directory)");
    // With SUB/ gone from the list, the last file is the last entry; leaving it there would invite
    // the same failure again.
    EXPECT_EQ(shownEntries().back(), "game.Po");
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
}

// A folder that may be entered but not read (execute permission only).
TEST_F(FileSelector, AFolderThatCannotBeReadShowsTheFixedEntriesAndSaysSo) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    makeFolder("locked");
    makeFile("locked/hidden.dsk");
    // Execute permission alone allows the folder to be made current but not listed, so the move
    // works and the reading fails. TearDown gives the permissions back.
    fs::permissions(root / "locked", fs::perms::owner_exec);
    makeFolder("start");
    enter("start");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", false);
    // With no (New File) entry, the first {ENTER} opens the path prompt straight away.
    for (const uint16_t word : keysFor("{ENTER}{ROOT}/locked{ENTER}", root.string())) fileSelectorTakeKey(word);
    EXPECT_EQ(trimmed(cellText(0, titleRow, 80)), "This folder cannot be read (Permission denied)");
    const std::vector<std::string> shown = {"(Select Path)"};
    EXPECT_EQ(shownEntries(), shown);
    EXPECT_FALSE(fileSelectorTakeKey(escKey));
    EXPECT_EQ(fs::current_path(), root / "start");
}

TEST_F(FileSelector, AFolderRemovedUnderneathShowsTheFixedEntriesOnly) {
    makeFolder("gone");
    enter("gone");
    // Only an empty folder can be removed this way, so nothing is put in it. The process goes on
    // standing in a folder that no longer has a path.
    fs::remove(root / "gone");
    char result[128];
    fileSelectorOpen("Title", result, "._img_", true);
    const std::vector<std::string> shown = {"(New File)", "(Select Path)"};
    EXPECT_EQ(shownEntries(), shown);
    EXPECT_EQ(trimmed(cellText(0, 0, 80)), "(folder without a known path)");
    // A new name typed in the folder of entry is handed back as typed, so it works even where
    // there is no path to join it to.
    for (const uint16_t word : keysFor("{ENTER}a.dsk{ENTER}", "")) fileSelectorTakeKey(word);
    EXPECT_EQ(std::string(result), "a.dsk");
}

// Goldens hold rows 2 to 25 (row 1 carries the temporary directory and is checked on its own
// above), then the same rows' attributes: '.' light grey on black, '#' black on light grey.
::testing::AssertionResult consoleMatchesGolden(const char* name) {
    std::string actual;
    for (int row = 1; row < consoleRows; row++) actual += cellText(0, row, 80) + "\n";
    for (int row = 1; row < consoleRows; row++) {
        for (int column = 0; column < consoleColumns; column++) {
            const uint16_t attribute = consoleCell(column, row) >> 8;
            // Any other attribute becomes a question mark, so a cell in an unexpected colour shows
            // up as a difference from a golden drawn in just the two expected ones.
            actual += attribute == 0x07 ? '.' : (attribute == 0x70 ? '#' : '?');
        }
        actual += "\n";
    }
    return textMatchesGolden(name, actual, "screen");
}

// The name serves both as the golden's name and as the test's suffix, so it has to keep to the
// letters, digits and underscores GoogleTest accepts.
struct ScreenCase {
    const char* name;
    const char* keys;
};
// Adds a parameter to the FileSelector fixture, so the screens are drawn from the same kind of
// scratch folder and under the same HOME.
class FileSelectorScreen : public FileSelector, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(FileSelectorScreen, MatchesGolden) {
    makeStartFolder();
    enter("start");
    char result[128];
    fileSelectorOpen("Drive 1 (*.DSK, *.NIB, *.IIE, *.DO, *.PO, *.2MG)", result, "._img_", true);
    for (const uint16_t word : keysFor(GetParam().keys, root.string())) EXPECT_TRUE(fileSelectorTakeKey(word));
    EXPECT_TRUE(consoleMatchesGolden(GetParam().name));
    // In the list case the first Escape closes the selector. With a prompt open, the first empties
    // the line, the second cancels the prompt and the third closes the selector. The bound keeps a
    // selector that refuses to close from looping for ever.
    int escapes = 1;
    while (fileSelectorTakeKey(escKey) && escapes < 3) escapes++;   // the line, the prompt, the selector
    EXPECT_EQ(fs::current_path(), root / "start");
}

// One screen has the highlight away from its starting entry, the other a typed line longer than
// the space beside its question.
const ScreenCase screenCases[] = {
    {"fileSelectorList", "{D5}"},
    {"fileSelectorPrompt", "{ENTER}a-name-typed-so-long-that-it-no-longer-fits-the-row-after-the-question.dsk"},
};
INSTANTIATE_TEST_SUITE_P(Screens, FileSelectorScreen, ::testing::ValuesIn(screenCases),
                         [](const ::testing::TestParamInfo<ScreenCase>& screen) { return std::string(screen.param.name); });

}  // namespace
