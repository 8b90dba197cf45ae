// tests/ui/monitorTest.cpp: the debugger monitor driven by typed keys on the headless console,
// over a few bytes of 65C02 code, with the processor run by the test as the run loop runs it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bus/bus.h"
#include "bus/devices.h"
#include "cpu/cpu.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/golden.h"
#include "support/machineForTest.h"
#include "ui/ui.h"

namespace {

constexpr uint16_t enterKey = 0x1C0D;
constexpr uint16_t programAddress = 0x0300;

// $0300 LDA #$41, $0302 LDX #$C1, $0304 STA $0400, $0307 JMP $0307.
const std::initializer_list<uint8_t> program = {0xA9, 0x41, 0xA2, 0xC1, 0x8D, 0x00, 0x04, 0x4C, 0x07, 0x03};

// As the run loop finds the machine: the reset has taken the processor to the program and the
// breakpoint there has stopped it before the first instruction.
void stopAtProgram() {
    resetMachineForTest(MachineModel::IIe);
    resetShell();
    loadProgram(programAddress, program);
    cpuSetBreakpoint(programAddress);
    cpuRunSlice();
}

void type(const char* keys) {
    for (const char* c = keys; *c != '\0'; c++) {
        platformPushKey(*c == '\n' ? enterKey : static_cast<uint16_t>(static_cast<uint8_t>(*c)));
    }
}

void monitorWith(const char* keys) {
    type(keys);
    runMonitor();
}

// A row of the screen the monitor left, trailing blanks dropped.
std::string shownRow(int row) {
    std::string text;
    for (int column = 0; column < consoleColumns; column++) {
        text += static_cast<char>(monitorLastScreenCell(column, row) & 0xFF);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The first row: the instruction, and the way out at its right.
std::string firstRow(const std::string& instruction) {
    return instruction + std::string(consoleColumns - 31 - instruction.size(), ' ') + "Esc/F10 resume  q quit  ? help";
}

std::string shownScreen() {
    std::string text;
    for (int row = 0; row < consoleRows; row++) text += shownRow(row) + "\n";
    return text;
}

// The screen the monitor left against tests/golden/<name>.txt (rows without trailing blanks);
// a mismatch writes <name>.actual.txt beside it and GOLDEN_UPDATE=1 rewrites the golden.
::testing::AssertionResult screenMatchesGolden(const char* name) {
    const std::string actual = shownScreen();
    ::testing::AssertionResult result = textMatchesGolden(name, actual, "screen");
    if (!result) result << actual;
    return result;
}

TEST(Monitor, OpeningScreenAfterTwoStepsAndAListing) {
    stopAtProgram();
    monitorWith("=\n");   // off the breakpoint, one instruction
    cpuRunSlice();
    monitorWith("\n");
    cpuRunSlice();
    monitorWith("l\ng\n");
    EXPECT_TRUE(screenMatchesGolden("monitorListing"));
}

TEST(Monitor, DumpWrapsAtTheTopAndShowsPrintableBytes) {
    stopAtProgram();
    loadMainRam(0x0000, {0x41, 0xC1});
    monitorWith("d FFF8\ng\n");
    EXPECT_TRUE(screenMatchesGolden("monitorDump"));
}

struct ResumeCase {
    const char* name;
    uint16_t startPc;      // 0: where the breakpoint stopped it
    const char* keys;
    bool trace, armed;
    uint16_t breakpoint;   // checked when armed
    uint16_t pc;
    bool quit;
};

const ResumeCase resumeCases[] = {
    {"enterTraces", 0, "\n", true, true, 0x0300, 0x0300, false},
    {"equalsAddressArms", 0, "=0304\n", false, true, 0x0304, 0x0300, false},
    {"equalsAloneDisarmsAndTraces", 0, "=\n", true, false, 0, 0x0300, false},
    {"equalsTakesDigitsModulo", 0, "= 12345\n", false, true, 0x2345, 0x0300, false},
    {"plusOffset", 0, "+7\n", false, true, 0x0307, 0x0300, false},
    {"plusWrapsAtTheTop", 0xFFF8, "+10\n", false, true, 0x0008, 0xFFF8, false},
    {"goDisarms", 0, "G\n", false, false, 0, 0x0300, false},
    {"jumpKeepsTheBreakpoint", 0, "j 0304\n", false, true, 0x0300, 0x0304, false},
    {"quitDisarmsOnceConfirmed", 0, "q\ny", false, false, 0, 0x0300, true},
    {"quitAnsweredNoStays", 0, "q\nng\n", false, false, 0, 0x0300, false},
    {"escapeOnTheBreakpointStepsOffIt", 0, "\x1B", true, false, 0, 0x0300, false},
    {"escapeWithTextOnlyEmptiesTheLine", 0, "d\x1B\x1B", true, false, 0, 0x0300, false},
    {"escapeElsewhereRunsKeepingTheBreakpoint", 0x0304, "\x1B", false, true, 0x0300, 0x0304, false},
    {"refusedCommandsChangeNothing", 0, "+\nj\nj zz\n=12zz\n+ 1 2\nd -1\nx\ng\n", false, false, 0, 0x0300, false},
    {"noMoreKeysRunsFree", 0, "", false, false, 0, 0x0300, false},
};

TEST(Monitor, ResumingCommands) {
    for (const ResumeCase& c : resumeCases) {
        SCOPED_TRACE(c.name);
        stopAtProgram();
        if (c.startPc != 0) cpuSetPC(c.startPc);
        monitorWith(c.keys);
        const CpuState& cpu = cpuState();
        EXPECT_EQ(cpu.trace, c.trace ? 1 : 0);
        EXPECT_EQ(cpu.breakpointArmed, c.armed ? 1 : 0);
        if (c.armed) {
            EXPECT_EQ(cpu.breakpoint, c.breakpoint);
        }
        EXPECT_EQ(cpuGetPC(), c.pc);
        EXPECT_EQ(quitRequested(), c.quit);
        EXPECT_FALSE(debuggerGuard());
        EXPECT_TRUE(platformInGraphicsMode());
        EXPECT_EQ(consoleCell(0, 0), 0x0720);   // handed back on a cleared screen
    }
}

struct OutputCase {
    const char* name;
    const char* keys;            // a "g" line is added to leave
    const char* promptRow;       // row 4, the command as echoed
    std::initializer_list<const char*> rows;   // from row 5 on
};

const OutputCase outputCases[] = {
    {"plusWithoutOffset", "+", "{65C02} +", {"Error: No address specified", "{65C02} g"}},
    {"jumpAlone", "j", "{65C02} j", {"Error: Invalid command (? for help)", "{65C02} g"}},
    {"jumpNotHex", "J zz", "{65C02} J zz", {"Error: No address specified"}},
    {"listNotHex", "l $300", "{65C02} l $300", {"Error: No address specified"}},
    {"unknownCommand", "x", "{65C02} x", {"Error: Invalid command (? for help)"}},
    {"vectors", "V", "{65C02} V", {"Reset  ($FFFC):  $0300", "IRQ    ($FFFE):  $FF00", "NMI    ($FFFA):  $FF00"}},
    {"help", "?",
     "{65C02} ?",
     {"<Enter>    : Execute one opcode", "= [addr]   : Set breakpoint at addr (disable if none specified)",
      "+ offset   : Set breakpoint at current address + offset", "g          : Disable breakpoint and resume",
      "j addr     : Jump to addr", "d [addr]   : Dump memory at addr", "l [addr]   : Disassemble memory at addr",
      "v          : Display interrupt vectors", "h, ?       : Display this text", "Esc, F10   : Resume, keeping the breakpoint", "q          : Exit Tandrel (asks first)",
      "{65C02} g"}},
    {"dumpDefaultsToPc", "D", "{65C02} D",
     {"", "0300: A9 41 A2 C1 8D 00 04 4C 07 03 00 00 00 00 00 00 .A.....L........"}},
    {"backspaceTakesBack", "d 03x\b00", "{65C02} d 0300",
     {"", "0300: A9 41 A2 C1 8D 00 04 4C 07 03 00 00 00 00 00 00 .A.....L........"}},
    {"escapeStartsTheLineAgain", "zzzz\x1B" "d 300", "{65C02} d 300",
     {"", "0300: A9 41 A2 C1 8D 00 04 4C 07 03 00 00 00 00 00 00 .A.....L........"}},
};

TEST(Monitor, CommandOutput) {
    for (const OutputCase& c : outputCases) {
        SCOPED_TRACE(c.name);
        stopAtProgram();
        monitorWith((std::string(c.keys) + "\ng\n").c_str());
        EXPECT_EQ(shownRow(0), firstRow("0300:  A941          LDA #$41"));
        EXPECT_EQ(shownRow(4), c.promptRow);
        int row = 5;
        for (const char* expected : c.rows) EXPECT_EQ(shownRow(row++), expected);
    }
}

TEST(Monitor, WritesLikeATerminalAndScrollsAtTheBottom) {
    stopAtProgram();
    consoleSetAttribute(0x70);   // left behind by the file selector's bar
    monitorWith("d\nd 3F0\ng\n");
    // Four lines of state, two dumps of eighteen lines, the last prompt and the line after
    // its Enter make 42 lines: the first 17 have scrolled away.
    EXPECT_EQ(shownRow(0), "03B0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................");
    EXPECT_EQ(shownRow(22), "04E0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................");
    EXPECT_EQ(shownRow(23), "{65C02} g");
    EXPECT_EQ(shownRow(24), "");
    EXPECT_EQ(monitorLastScreenCell(0, 23), 0x077B);   // "{" in light grey on black
}

TEST(Monitor, ListingWrapsAtTheTopAndCountsSixteenLines) {
    stopAtProgram();
    uint8_t* rom = memoryImageForLoading().systemRom;
    rom[0xFFFE - 0xD000] = 0x20;   // JSR $1234, its last byte at $0000
    rom[0xFFFF - 0xD000] = 0x34;
    loadMainRam(0x0000, {0x12});
    monitorWith("l FFFE\ng\n");
    EXPECT_EQ(shownRow(6), "FFFE:  203412        JSR $1234");
    EXPECT_EQ(shownRow(7), "0001:  00            BRK");
    EXPECT_EQ(shownRow(21), "000F:  00            BRK");
    EXPECT_EQ(shownRow(22), "{65C02} g");
}

TEST(Monitor, LooksAtTheIoPageWithoutTouchingIt) {
    stopAtProgram();
    setKeyboardLatch(0xC1);
    monitorWith("d C000\ng\n");
    EXPECT_EQ(shownRow(6), "C000: C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 C1 ................");
    EXPECT_EQ(shownRow(7), "C010: 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D ................");
    EXPECT_EQ(shownRow(9), "C030: 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D 0D ................");
    EXPECT_EQ(keyboardLatch(), 0xC1);           // the strobe at $C010 was not cleared
    EXPECT_EQ(softSwitches().videoFlags, 0);    // nor $C050-$C057 switched
    EXPECT_FALSE(debuggerGuard());
}

TEST(Monitor, StepsAndBreakpointsGoThroughTheProcessor) {
    stopAtProgram();
    monitorWith("=\n");
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), 0x0302);
    EXPECT_EQ(cpuGetA(), 0x41);
    EXPECT_NE(cpuGetRequests() & cpuRequestTraceBit, 0);
    monitorWith("\n");
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), 0x0304);
    EXPECT_EQ(cpuGetX(), 0xC1);
    monitorWith("=0307\n");
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), 0x0307);
    EXPECT_NE(cpuGetRequests() & cpuRequestBreakpointBit, 0);
    EXPECT_EQ(busRead(0x0400), 0x41);   // the store ran, with the guard off again
    monitorWith("g\n");
    EXPECT_EQ(shownRow(0), firstRow("0307:  4C0703        JMP $0307"));
    EXPECT_EQ(shownRow(1), "       A=41 X=C1 Y=00 S=1FF P=A0 M=4C [NvRbdizc]");
}

// F10 leaves as Esc does, with the breakpoint kept: off the breakpoint by one traced
// instruction, whose stop runs the machine on without showing the monitor, and the next pass
// over the breakpoint stops there again.
TEST(Monitor, F10ResumesKeepingTheBreakpoint) {
    stopAtProgram();
    type("d");
    platformPushKey(0x4400);
    runMonitor();
    EXPECT_EQ(cpuState().trace, 1);
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), 0x0302);
    runMonitor();   // no key typed: it must not wait at a prompt
    EXPECT_EQ(cpuState().trace, 0);
    EXPECT_FALSE(debuggerGuard());
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), 0x0307);
    EXPECT_EQ(busRead(0x0400), 0x41);
    cpuSetPC(programAddress);
    cpuRunSlice();
    EXPECT_EQ(cpuGetPC(), programAddress);
    EXPECT_NE(cpuGetRequests() & cpuRequestBreakpointBit, 0);
    EXPECT_EQ(cpuState().breakpoint, programAddress);
}

TEST(Monitor, LongLineIsCutToTheBuffer) {
    stopAtProgram();
    type("d");
    for (int i = 0; i < 200; i++) type("0");
    monitorWith("\ng\n");
    EXPECT_EQ(shownRow(4), "{65C02} d" + std::string(consoleColumns - 9, '0'));
    EXPECT_EQ(shownRow(5), std::string(127 - (consoleColumns - 9) - 1, '0'));
    EXPECT_EQ(shownRow(7).substr(0, 6), "0000: ");
}

}  // namespace

// The run loop itself: a breakpoint stop opens the monitor, and so does F9; q ends the loop.
TEST(Monitor, RunLoopOpensItAndQuitEndsTheRun) {
    resetMachineForTest(MachineModel::IIe);
    resetShell();
    loadProgram(programAddress, program);
    cpuSetBreakpoint(0x0304);
    type("q\nnq\ny");   // the first answer keeps it, the second quits
    runLoop();
    EXPECT_TRUE(quitRequested());
    EXPECT_EQ(cpuGetPC(), 0x0304);
    EXPECT_EQ(shownRow(0), firstRow("0304:  8D0004        STA $0400"));
    EXPECT_EQ(shownRow(4), "{65C02} q");
    EXPECT_EQ(shownRow(5), "Quit Tandrel? (y/n) n");
    EXPECT_EQ(shownRow(6), "{65C02} q");
    EXPECT_EQ(shownRow(7), "Quit Tandrel? (y/n) y");

    resetMachineForTest(MachineModel::IIe);
    resetShell();
    loadProgram(programAddress, program);
    platformPushKey(0x4300);   // F9, taken by the keyboard poll after the first frame
    type("q\ny");
    runLoop();
    EXPECT_TRUE(quitRequested());
    EXPECT_EQ(cpuGetPC(), 0x0307);   // the program had reached its closing loop
    EXPECT_EQ(shownRow(0), firstRow("0307:  4C0703        JMP $0307"));
    EXPECT_FALSE(debuggerGuard());
}

// Stepping with keys typed ahead, through the typed-key queue (/keys) and through the platform's
// key queue (a user pressing keys faster than the steps): every key belongs to the monitor while
// it steps, and the Apple gets none.
TEST(Monitor, KeysTypedAheadOfStepsAllReachTheMonitor) {
    constexpr const char* session = "=\n\nd 300\n\nl 300\n\nd 300\nq\ny";   // "=" leaves the breakpoint
    for (const bool throughQueue : {true, false}) {
        SCOPED_TRACE(throughQueue ? "typed queue" : "platform keys");
        resetMachineForTest(MachineModel::IIe);
        platformReset();
        resetShell();
        loadProgram(programAddress, {0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0x4C, 0x06, 0x03});   // INX x 6, then a loop
        cpuSetBreakpoint(programAddress);
        if (throughQueue) {
            ASSERT_TRUE(queueTypedText(session));
        } else {
            type(session);
        }
        runLoop();
        EXPECT_TRUE(quitRequested());
        EXPECT_EQ(cpuGetX(), 4);   // "=" and each of the three Enters stepped one INX
        EXPECT_EQ(cpuGetPC(), programAddress + 4);
        EXPECT_EQ(keyboardLatch() & 0x80, 0);   // no key reached the Apple
        EXPECT_EQ(shownRow(4), "{65C02} d 300");
        EXPECT_EQ(shownRow(6).substr(0, 24), "0300: E8 E8 E8 E8 E8 E8 ");
        EXPECT_EQ(shownRow(22), "{65C02} q");
    }
}
