// ui/monitor.cpp: the debugger monitor, a line-oriented console over the frozen processor.
// It never runs an instruction itself: stepping and running go back to the run loop with the
// trace flag and the breakpoint set, and the processor stops and reopens the monitor.
#include "ui/ui.h"

#include <cstdarg>
#include <cstdio>

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/menuScreen.h"

namespace {

// The typed command and each disassembled line share one buffer of this size.
constexpr size_t lineCapacity = 128;
constexpr size_t maxTypedCharacters = lineCapacity - 1;

constexpr uint8_t keyEnter = 0x0D;
constexpr uint8_t keyBackspace = 0x08;
constexpr uint8_t keyDelete = 0x7F;
constexpr uint8_t keyEscape = 0x1B;
constexpr uint8_t scanF10 = 0x44;

constexpr uint16_t resetVector = 0xFFFC;
constexpr uint16_t irqVector = 0xFFFE;
constexpr uint16_t nmiVector = 0xFFFA;
constexpr int dumpLines = 16;
constexpr int dumpBytesPerLine = 16;
constexpr int listedInstructions = 16;

// The console as it stood when the monitor last handed back, before it cleared the screen.
uint16_t lastScreen[consoleRows][consoleColumns];
// Set when Esc or F10 resumed with the breakpoint armed where the processor stands: resuming
// there would stop again at once, so the breakpoint is set aside for one traced instruction,
// and the stop that ends it arms it again and runs the machine on instead of opening the monitor.
bool runOnAfterStep;
uint16_t breakpointSetAside;

// The way out, on the first line beside the instruction, where it is seen before anything else.
constexpr const char* leaveHint = "Esc/F10 resume  q quit  ? help";
constexpr int leaveHintColumn = consoleColumns - 31;
constexpr const char* quitQuestion = "Quit Tandrel? (y/n) ";

constexpr const char* noAddressText = "Error: No address specified\n";
constexpr const char* invalidCommandText = "Error: Invalid command (? for help)\n";
constexpr const char* helpText =
    "<Enter>    : Execute one opcode\n"
    "= [addr]   : Set breakpoint at addr (disable if none specified)\n"
    "+ offset   : Set breakpoint at current address + offset\n"
    "g          : Disable breakpoint and resume\n"
    "j addr     : Jump to addr\n"
    "d [addr]   : Dump memory at addr\n"
    "l [addr]   : Disassemble memory at addr\n"
    "v          : Display interrupt vectors\n"
    "h, ?       : Display this text\n"
    "Esc, F10   : Resume, keeping the breakpoint\n"
    "q          : Exit Tandrel (asks first)\n";

// Our console moves down without going back to column 0 on "\n", as the PC's does when written
// to directly; the monitor's texts are terminal lines, so each line end becomes "\r\n" here.
void writeText(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        if (*c == '\n') consolePutChar('\r');
        consolePutChar(static_cast<uint8_t>(*c));
    }
}

__attribute__((format(printf, 1, 2))) void writeFormatted(const char* format, ...) {
    char text[lineCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    writeText(text);
}

uint16_t readWord(uint16_t address) {
    const uint8_t low = busRead(address);
    return static_cast<uint16_t>(low | busRead(static_cast<uint16_t>(address + 1)) << 8);
}

enum class Typed : uint8_t { Line, Resume, NoMoreKeys };

// One line with echo into `line`, without its line end. Only printable ASCII is kept, and no
// more than fits; Backspace takes back a character and ESC the whole line. ESC on an empty
// line, and F10 at any time, resume instead.
Typed readLine(char (&line)[lineCapacity]) {
    size_t length = 0;
    line[0] = '\0';
    for (;;) {
        uint16_t word = 0;
        if (!shellWaitKey(word)) return Typed::NoMoreKeys;
        if (menuIsExtendedKey(word)) {
            if (word >> 8 == scanF10) return Typed::Resume;
            continue;
        }
        const uint8_t character = static_cast<uint8_t>(word & 0xFF);
        if (character == keyEnter) {
            writeText("\n");
            return Typed::Line;
        }
        if (character == keyEscape && length == 0) return Typed::Resume;
        if (character == keyBackspace || character == keyDelete) {
            if (length > 0) {
                line[--length] = '\0';
                menuRubOut();
            }
        } else if (character == keyEscape) {
            while (length > 0) {
                line[--length] = '\0';
                menuRubOut();
            }
        } else if (character >= 0x20 && character < 0x7F && length < maxTypedCharacters) {
            line[length++] = static_cast<char>(character);
            line[length] = '\0';
            consolePutChar(character);
        }
    }
}

enum class Argument : uint8_t { Absent, Valid, Invalid };

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text after the command letter: nothing at all, or blanks, hexadecimal digits (taken
// modulo 65536, as a 16-bit address wraps) and nothing after them but blanks. Anything else is
// refused rather than half read, so a typing slip never sets a breakpoint or a jump by accident.
Argument parseArgument(const char* text, uint16_t& value) {
    if (*text == '\0') return Argument::Absent;
    while (isBlank(*text)) text++;
    if (menuHexDigit(*text) < 0) return Argument::Invalid;
    uint16_t result = 0;
    for (; menuHexDigit(*text) >= 0; text++) {
        result = static_cast<uint16_t>(result << 4 | menuHexDigit(*text));
    }
    while (isBlank(*text)) text++;
    if (*text != '\0') return Argument::Invalid;
    value = result;
    return Argument::Valid;
}

char flagLetter(uint8_t p, int bit, char letter) {
    return (p >> bit & 1) != 0 ? letter : static_cast<char>(letter - 'A' + 'a');
}

void showState() {
    menuBeginScreen();   // light grey on black, whatever the last screen left behind
    char line[lineCapacity];
    const uint16_t pc = cpuGetPC();
    disassembleOne(line, pc);
    writeText(line);
    consoleGotoXY(leaveHintColumn, 0);
    writeText(leaveHint);
    writeText("\n");
    const uint8_t p = cpuGetP();
    const uint16_t stack = cpuGetStackAddress();
    writeFormatted("       A=%02X X=%02X Y=%02X S=%02X P=%02X M=%02X [%c%c%c%c%c%c%c%c]\n", cpuGetA(), cpuGetX(),
                   cpuGetY(), static_cast<unsigned>(stack), p, busRead(pc), flagLetter(p, 7, 'N'), flagLetter(p, 6, 'V'),
                   flagLetter(p, 5, 'R'), flagLetter(p, 4, 'B'), flagLetter(p, 3, 'D'), flagLetter(p, 2, 'I'),
                   flagLetter(p, 1, 'Z'), flagLetter(p, 0, 'C'));
    writeFormatted("SP=01%02X -> %02X %02X %02X\n", static_cast<unsigned>(stack & 0xFF),
                   busRead(static_cast<uint16_t>(stack + 1)), busRead(static_cast<uint16_t>(stack + 2)),
                   busRead(static_cast<uint16_t>(stack + 3)));
    writeText("(? for help)\n");
}

void writePrompt() {
    switch (cpuGetVariant()) {
    case 0: writeText("{6502} "); break;
    case 1: writeText("{65C02} "); break;
    case 2: writeText("{65SC02} "); break;
    default: writeText("{CPU?} "); break;
    }
}

void dumpMemory(uint16_t address) {
    writeText("\n");
    for (int lineNumber = 0; lineNumber < dumpLines; lineNumber++) {
        uint8_t bytes[dumpBytesPerLine];
        for (int i = 0; i < dumpBytesPerLine; i++) bytes[i] = busRead(static_cast<uint16_t>(address + i));
        writeFormatted("%04X: ", static_cast<unsigned>(address));
        for (uint8_t byte : bytes) writeFormatted("%02X ", byte);
        for (uint8_t byte : bytes) consolePutChar(byte >= 0x20 && byte <= 0x7F ? byte : '.');
        writeText("\n");
        address = static_cast<uint16_t>(address + dumpBytesPerLine);
    }
}

void listInstructions(uint16_t address) {
    writeText("\n");
    char line[lineCapacity];
    for (int i = 0; i < listedInstructions; i++) {
        address = disassembleOne(line, address);
        writeText(line);
        writeText("\n");
    }
}

void showVectors() {
    writeFormatted("Reset  ($FFFC):  $%04X\nIRQ    ($FFFE):  $%04X\nNMI    ($FFFA):  $%04X\n",
                   static_cast<unsigned>(readWord(resetVector)), static_cast<unsigned>(readWord(irqVector)),
                   static_cast<unsigned>(readWord(nmiVector)));
}

// What a command decided: stay at the prompt, or leave with this trace flag.
enum class Outcome : uint8_t { Prompt, LeaveTracing, LeaveRunning };

Outcome freeRun() {
    cpuClearBreakpoint();
    return Outcome::LeaveRunning;
}

// As g, but the breakpoint stays armed for the next time the program passes it.
Outcome resume() {
    const CpuState& cpu = cpuState();
    if (cpu.breakpointArmed == 0 || cpu.breakpoint != cpuGetPC()) return Outcome::LeaveRunning;
    runOnAfterStep = true;
    breakpointSetAside = cpu.breakpoint;
    cpuClearBreakpoint();
    return Outcome::LeaveTracing;
}

// q ends the whole program, so it asks first; any answer but y stays at the prompt.
Outcome quitIfConfirmed() {
    writeText(quitQuestion);
    uint16_t word = 0;
    const bool answered = shellWaitKey(word);
    const uint8_t character = static_cast<uint8_t>(word & 0xFF);
    const bool yes = answered && !menuIsExtendedKey(word) && (character == 'y' || character == 'Y');
    if (answered && character >= 0x20 && character < 0x7F && !menuIsExtendedKey(word)) consolePutChar(character);
    writeText("\n");
    if (!yes) return Outcome::Prompt;
    requestQuit();
    return freeRun();
}

Outcome perform(const char* line) {
    if (line[0] == '\0') return Outcome::LeaveTracing;
    const char command = line[0];
    uint16_t value = 0;
    const Argument argument = parseArgument(line + 1, value);
    switch (command) {
    case '=':
        if (argument == Argument::Absent) {
            cpuClearBreakpoint();
            return Outcome::LeaveTracing;
        }
        if (argument == Argument::Invalid) break;
        cpuSetBreakpoint(value);
        return Outcome::LeaveRunning;
    case '+':
        if (argument != Argument::Valid) break;
        cpuSetBreakpoint(static_cast<uint16_t>(cpuGetPC() + value));
        return Outcome::LeaveRunning;
    case 'g':
    case 'G': return freeRun();
    case 'j':
    case 'J':
        if (argument == Argument::Absent) {
            writeText(invalidCommandText);
            return Outcome::Prompt;
        }
        if (argument == Argument::Invalid) break;
        cpuSetPC(value);
        return Outcome::LeaveRunning;
    case 'd':
    case 'D':
        if (argument == Argument::Invalid) break;
        dumpMemory(argument == Argument::Valid ? value : cpuGetPC());
        return Outcome::Prompt;
    case 'l':
    case 'L':
        if (argument == Argument::Invalid) break;
        listInstructions(argument == Argument::Valid ? value : cpuGetPC());
        return Outcome::Prompt;
    case 'v':
    case 'V': showVectors(); return Outcome::Prompt;
    case 'h':
    case 'H':
    case '?': writeText(helpText); return Outcome::Prompt;
    case 'q':
    case 'Q': return quitIfConfirmed();
    default: writeText(invalidCommandText); return Outcome::Prompt;
    }
    writeText(noAddressText);
    return Outcome::Prompt;
}

void leave(Outcome outcome) {
    cpuSetTrace(outcome == Outcome::LeaveTracing);
    for (int row = 0; row < consoleRows; row++) {
        for (int column = 0; column < consoleColumns; column++) lastScreen[row][column] = consoleCell(column, row);
    }
    consoleClear();
    enterGraphicsMode();
    setFrameDirty();
    setDebuggerGuard(false);
}

}  // namespace

void runMonitor() {
    // Looking at memory must not move the machine: with the guard set, reads of the I/O page
    // act on nothing and writes to it are dropped.
    if (runOnAfterStep) {
        // The step off the breakpoint that Esc or F10 asked for is done: run on, unseen.
        runOnAfterStep = false;
        cpuSetBreakpoint(breakpointSetAside);
        if ((cpuGetRequests() & cpuRequestTraceBit) != 0) {
            cpuSetTrace(false);
            return;
        }
    }
    setDebuggerGuard(true);
    showState();
    char line[lineCapacity];
    for (;;) {
        writePrompt();
        const Typed typed = readLine(line);
        if (typed == Typed::NoMoreKeys) {
            // No key can ever come: let the machine run free. Leaving a breakpoint armed at the
            // program counter would stop the very next slice and bring us back here for ever.
            leave(freeRun());
            return;
        }
        if (typed == Typed::Resume) {
            writeText("\n");
            leave(resume());
            return;
        }
        const Outcome outcome = perform(line);
        if (outcome != Outcome::Prompt) {
            leave(outcome);
            return;
        }
    }
}

void resetMonitor() { runOnAfterStep = false; }

uint16_t monitorLastScreenCell(int column, int row) {
    if (column < 0 || column >= consoleColumns || row < 0 || row >= consoleRows) return 0;
    return lastScreen[row][column];
}
