// shell/testRun.cpp: the test card's events, the runner's stop conditions and the files kept at
// the end of a run. Everything it writes goes to the files the control names, in the folder the
// runner gave the run, so the runner learns the verdict without reading the emulator's words.
#include "shell/testRun.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "cards/testCard.h"
#include "cpu/cpu.h"
#include "persist/persist.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "ui/ui.h"

namespace {

// Both numbers have passed takeControlLine's checks: length is at least 1 and address + length is
// at most C000, so finishTestRun can index main memory without testing again.
struct MemoryDump {
    uint16_t address;
    uint16_t length;
};

// A zeroed control asks for nothing: an empty path means that file isn't wanted, and a zero length
// or count turns its feature off. resetTestRun relies on this.
struct TestControl {
    bool given;
    char logPath[testControlPathSize];
    char statePath[testControlPathSize];
    char tracePath[testControlPathSize];
    bool untilPcSet;
    uint16_t untilPc;
    uint16_t untilMemoryAddress;
    uint8_t untilMemory[testControlMaxBytes];
    size_t untilMemoryLength;   // 0: no until_memory
    MemoryDump dumps[testControlMaxDumps];
    size_t dumpCount;
};

// The state of the one run. `end` and `exitCode` carry a verdict once `stopped` is set; until then
// they hold their defaults.
struct TestRun {
    TestControl control;
    // Null when no log was asked for or it couldn't be opened; events then go to the terminal
    // instead.
    std::FILE* log;
    bool stopped;
    TestRunEnd end;
    uint8_t exitCode;
    uint64_t clock;        // cycles since the reset, in 64 bits: the processor's counter wraps
    uint32_t lastCycles;   // the processor's counter when `clock` was last brought up to date
    CpuHistoryEntry history[testRunHistorySize];
};

TestRun run;

// At most four characters are taken, so strtoul can't overflow. A negative number such as "-1"
// wraps to a huge value and fails the limit. `value` is left alone on failure.
bool parseHex(const char* text, uint32_t limit, uint32_t& value) {
    if (*text == '\0' || std::strlen(text) > 4) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 16);
    if (*end != '\0' || parsed > limit) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Two hex digits a byte, at least one byte.
size_t parseBytes(const char* text, uint8_t* out, size_t capacity) {
    // "A9FF" is four digits and gives the two bytes A9 and FF. Zero is the failure answer, and
    // `out` may be partly written by then.
    const size_t digits = std::strlen(text);
    if (digits == 0 || digits % 2 != 0 || digits / 2 > capacity) return 0;
    for (size_t i = 0; i < digits / 2; ++i) {
        char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        char* end = nullptr;
        out[i] = static_cast<uint8_t>(std::strtoul(pair, &end, 16));
        // strtoul skips a leading blank and accepts a sign, so "+5" would pass as the byte 05
        // without these tests.
        if (*end != '\0' || pair[0] == '+' || pair[0] == '-' || pair[0] == ' ') return 0;
    }
    return digits / 2;
}

// Taking the array by reference ties the length check to the field's real size. A value of
// testControlPathSize - 1 characters is the longest that leaves room for the closing zero.
bool keepPath(char (&field)[testControlPathSize], const char* value) {
    if (value[0] == '\0' || std::strlen(value) >= testControlPathSize) return false;
    std::strcpy(field, value);
    return true;
}

// One "key value [value]" line into `control`.
bool takeControlLine(TestControl& control, char* text) {
    // strtok cuts `text` in place and the tokens point into it, so whatever must outlive this line
    // is copied. Splitting at blanks also means a path can't contain one.
    char* key = std::strtok(text, " \t");
    if (key == nullptr || key[0] == '#') return true;   // an empty line or a remark
    char* first = std::strtok(nullptr, " \t");
    char* second = std::strtok(nullptr, " \t");
    // A fourth word makes the line bad. Whether the third is needed or forbidden is left to each
    // key below.
    if (first == nullptr || std::strtok(nullptr, " \t") != nullptr) return false;
    uint32_t value = 0;
    // This key goes straight to the card and leaves nothing in `control`.
    if (std::strcmp(key, "testcard") == 0) return second == nullptr && takeTestCardSlot(first);
    if (std::strcmp(key, "log") == 0) return second == nullptr && keepPath(control.logPath, first);
    if (std::strcmp(key, "state") == 0) return second == nullptr && keepPath(control.statePath, first);
    if (std::strcmp(key, "trace") == 0) return second == nullptr && keepPath(control.tracePath, first);
    if (std::strcmp(key, "until_pc") == 0) {
        if (second != nullptr || !parseHex(first, 0xFFFF, value)) return false;
        control.untilPcSet = true;
        control.untilPc = static_cast<uint16_t>(value);
        return true;
    }
    if (std::strcmp(key, "until_memory") == 0) {
        if (second == nullptr || !parseHex(first, 0xBFFF, value)) return false;
        control.untilMemoryAddress = static_cast<uint16_t>(value);
        control.untilMemoryLength = parseBytes(second, control.untilMemory, testControlMaxBytes);
        // The last byte compared must lie below C000: two bytes at BFFE end exactly there and
        // pass, three are refused. A zero length means parseBytes failed.
        return control.untilMemoryLength != 0 && value + control.untilMemoryLength <= 0xC000;
    }
    if (std::strcmp(key, "dump") == 0) {
        uint32_t length = 0;
        // The count is tested before the array is written. Both numbers are hex, so "dump 0400 10"
        // keeps sixteen bytes. Repeated dump lines add up, whereas a repeated path or until key
        // replaces the earlier one.
        if (second == nullptr || control.dumpCount == testControlMaxDumps || !parseHex(first, 0xBFFF, value) ||
            !parseHex(second, testControlMaxDumpBytes, length) || length == 0 || value + length > 0xC000) {
            return false;
        }
        control.dumps[control.dumpCount++] = {static_cast<uint16_t>(value), static_cast<uint16_t>(length)};
        return true;
    }
    return false;
}

// The clock brought up to the processor's counter; `cycles`, a counter value since then, in it.
uint64_t clockAt(uint32_t cycles) {
    // The subtraction is done in 32 bits, so it survives a wrap: from FFFFFFF0 to 00000010 is 20
    // hex, 32 cycles. It holds while fewer than 2^32 cycles pass between two calls of
    // advanceClock.
    return run.clock + (cycles - run.lastCycles);
}

// Call it after drainCard. Events carry earlier counter values, and once lastCycles had passed
// them clockAt's unsigned difference would come out near 2^32.
void advanceClock() {
    run.clock = clockAt(cpuState().cycles);
    run.lastCycles = cpuState().cycles;
}

// The first reason wins; later calls change nothing, so callers set the priority by the order in
// which they test.
void stop(TestRunEnd end) {
    if (run.stopped) return;
    run.stopped = true;
    run.end = end;
}

void writeScreenshot(uint8_t number) {
    // The number is one byte, so the longest name is "shot-255.png", 12 characters and the closing
    // zero.
    char path[32];
    std::snprintf(path, sizeof path, "shot-%u.png", unsigned{number});
    const bool written = writePictureFile(path);
    if (run.log != nullptr) std::fprintf(run.log, "shot %u %s%s\n", unsigned{number}, path, written ? "" : " failed");
    else if (written) std::printf("Test card screenshot %u: %s\n", unsigned{number}, path);
}

// The card's events, in order: into the log, or onto the terminal without a control file.
void drainCard() {
    size_t count = 0, lost = 0;
    const TestCardEvent* events = testCardEvents(count, lost);
    std::FILE* log = run.log;
    for (size_t i = 0; i < count; ++i) {
        const TestCardEvent& event = events[i];
        // lastCycles still dates from the previous advanceClock, which is what lets an event from
        // the middle of the slice get its own time.
        const unsigned long long at = clockAt(event.cycles);
        switch (event.kind) {
        case TestCardEventKind::Print:
            if (log != nullptr) std::fprintf(log, "print %02X\n", unsigned{event.value});
            else std::fputc((event.value & 0x7F) == 0x0D ? '\n' : event.value & 0x7F, stdout);   // Apple text
            break;
        case TestCardEventKind::Checkpoint:
            if (log != nullptr) std::fprintf(log, "checkpoint %u %llu\n", unsigned{event.value}, at);
            else std::printf("Test card checkpoint %u at cycle %llu\n", unsigned{event.value}, at);
            break;
        case TestCardEventKind::Screenshot: writeScreenshot(event.value); break;
        case TestCardEventKind::Exit:
            // This leaves the switch, not the loop: events after an exit are still written, but a
            // second exit changes neither code nor log.
            if (run.stopped) break;   // the first exit decides
            run.exitCode = event.value;
            stop(TestRunEnd::CardExit);
            if (log != nullptr) std::fprintf(log, "exit %u %llu\n", unsigned{event.value}, at);
            break;
        }
    }
    if (lost != 0) {
        if (log != nullptr) std::fprintf(log, "lost %zu\n", lost);
        std::fprintf(stderr, "The test card lost %zu writes: more than %zu in one frame\n", lost,
                     testCardEventCapacity);
    }
    if (count != 0 && log != nullptr) std::fflush(log);   // a run killed on its timeout keeps what it said
    // Done only after the loop, as `events` belongs to the card; without it the next drain would
    // report the same events again.
    clearTestCardEvents();
}

// The length test comes first because memcmp over zero bytes reports equality, which would end a
// run that never asked for this condition.
bool untilMemoryShown() {
    const TestControl& control = run.control;
    return control.untilMemoryLength != 0 &&
           std::memcmp(memoryImage().mainRam + control.untilMemoryAddress, control.untilMemory,
                       control.untilMemoryLength) == 0;
}

// These words go into the log's end line, so whatever reads the log depends on their spelling.
const char* endName(TestRunEnd end) {
    switch (end) {
    case TestRunEnd::Budget: return "budget";
    case TestRunEnd::UntilText: return "until";
    case TestRunEnd::UntilPc: return "until_pc";
    case TestRunEnd::UntilMemory: return "until_memory";
    case TestRunEnd::CardExit: return "exit";
    case TestRunEnd::Signal: return "signal";
    }
    return "budget";
}

void writeTrace(const char* path) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "Cannot write the trace to %s: %s\n", path, std::strerror(errno));
        noteExitStatus(exitOutputNotWritten);
        return;
    }
    const uint64_t count = cpuHistoryCount();
    // The history is a ring indexed by the running count. With a size of 100 and a count of 250,
    // entries 150 to 249 remain, read from slots 50 to 99 and then 0 to 49, oldest first.
    const uint64_t first = count > testRunHistorySize ? count - testRunHistorySize : 0;
    std::fprintf(file, "cycle        instruction (as memory holds it now)      registers before it\n");
    // The earlier setting is remembered and put back after the loop, since the guard may already
    // have been on.
    const bool guarded = debuggerGuard();
    setDebuggerGuard(true);   // the disassembler reads through the bus: no switch may move
    for (uint64_t i = first; i < count; ++i) {
        const CpuHistoryEntry& entry = run.history[i % testRunHistorySize];
        char text[128];
        disassembleOne(text, entry.pc);
        std::fprintf(file, "%-12lu %-40s A=%02X X=%02X Y=%02X S=%02X P=%02X\n",
                     static_cast<unsigned long>(entry.cycles), text, unsigned{entry.a}, unsigned{entry.x},
                     unsigned{entry.y}, unsigned{entry.s}, unsigned{entry.p});
    }
    setDebuggerGuard(guarded);
    // Buffered text may reach the disk only at the close, so a full disk can first show here.
    if (std::fclose(file) != 0) noteExitStatus(exitOutputNotWritten);
}

}  // namespace

// Lines are gathered in a local control that replaces run.control only if each was understood. On
// failure `why` holds the reason, and `line` the last line handed to the parser, for the caller's
// message.
bool readTestControl(const char* path, const char*& why, char (&line)[96]) {
    line[0] = '\0';
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    TestControl control{};
    control.given = true;
    char text[512];
    bool good = true;
    while (good && std::fgets(text, sizeof text, file) != nullptr) {
        const size_t length = std::strcspn(text, "\r\n");
        // No line end was found and the file isn't finished, so the buffer filled up first. A last
        // line without a newline reaches the end of the file and passes.
        if (text[length] == '\0' && !std::feof(file)) {   // longer than any line we write
            why = "a line too long";
            good = false;
            break;
        }
        text[length] = '\0';
        // Copied before parsing, because takeControlLine cuts `text` into words.
        std::snprintf(line, sizeof line, "%.*s", int(sizeof line - 1), text);
        if (!takeControlLine(control, text)) {
            why = "a line not understood";
            good = false;
        }
    }
    std::fclose(file);
    if (!good) return false;
    run.control = control;
    return true;
}

bool takeTestCardSlot(const char* text) {
    // One digit exactly; the second character is read only if the first was a digit, so empty text
    // is refused at once. Zero is refused below, since slot 0 stands for no card.
    if (text[0] < '0' || text[0] > '9' || text[1] != '\0') return false;
    return text[0] != '0' && setTestCardSlot(static_cast<uint8_t>(text[0] - '0'));
}

void startTestRun() {
    run.clock = 0;
    // The current counter becomes the zero point, so the clock starts at 0 whatever the processor
    // has already counted.
    run.lastCycles = cpuState().cycles;
    clearTestCardEvents();
    const TestControl& control = run.control;
    if (control.untilPcSet) cpuSetBreakpoint(control.untilPc);
    // The processor writes into this array until finishTestRun or resetTestRun detaches it.
    if (control.tracePath[0] != '\0') cpuSetHistory(run.history, testRunHistorySize);
    // A log that is already open is kept, so starting again neither truncates it nor adds a second
    // start line.
    if (control.logPath[0] != '\0' && run.log == nullptr) {
        run.log = std::fopen(control.logPath, "w");
        if (run.log == nullptr) {
            std::fprintf(stderr, "Cannot write the test log to %s: %s\n", control.logPath, std::strerror(errno));
            noteExitStatus(exitOutputNotWritten);
        } else {
            std::fprintf(run.log, "start %u\n", unsigned{testCardSlot()});
            std::fflush(run.log);
        }
    }
}

bool testRunAfterSlice() {
    // Draining comes before the memory test, so an exit from the card wins over until_memory in
    // the same slice.
    if (testCardSlot() != 0) drainCard();
    advanceClock();
    if (untilMemoryShown()) stop(TestRunEnd::UntilMemory);
    return run.stopped;
}

bool testRunStopsAtBreakpoint() {
    if (!run.control.untilPcSet || cpuState().pc != run.control.untilPc) return false;
    // Reaching the address isn't enough; the processor must also have raised its breakpoint
    // request.
    if ((cpuGetRequests() & cpuRequestBreakpointBit) == 0) return false;
    // Recorded before the quit is asked for, so finishTestRun finds the run stopped and doesn't
    // put it down to a signal.
    stop(TestRunEnd::UntilPc);
    requestQuit();
    return true;
}

void finishTestRun() {
    const TestControl& control = run.control;
    // Picks up what the card received since the last slice; an exit among it still decides the
    // end.
    if (testCardSlot() != 0) drainCard();
    advanceClock();
    // Nothing has claimed the end yet, so the remaining causes are tried in turn, and the budget
    // is what is left when none applies.
    if (!run.stopped) {
        if (untilTextShown()) stop(TestRunEnd::UntilText);
        else if (platformQuitRequested()) stop(TestRunEnd::Signal);
        else stop(TestRunEnd::Budget);
    }
    // With a log the code stands in its exit line; without one, the process's exit status has to
    // carry the failure.
    if (run.log == nullptr && run.end == TestRunEnd::CardExit && run.exitCode != 0) {
        std::fprintf(stderr, "The test card ended the run with exit code %u\n", unsigned{run.exitCode});
        noteExitStatus(exitExpectationNotMet);
    }
    if (run.log != nullptr) {
        for (size_t i = 0; i < control.dumpCount; ++i) {
            const MemoryDump& dump = control.dumps[i];
            std::fprintf(run.log, "memory %04X ", unsigned{dump.address});
            for (uint32_t b = 0; b < dump.length; ++b)
                std::fprintf(run.log, "%02X", unsigned{memoryImage().mainRam[dump.address + b]});
            std::fputc('\n', run.log);
        }
    }
    if (control.statePath[0] != '\0' && saveStateImage(control.statePath) != 0) {
        std::fprintf(stderr, "Cannot write the state image to %s\n", control.statePath);
        noteExitStatus(exitOutputNotWritten);
    }
    if (control.tracePath[0] != '\0') writeTrace(control.tracePath);
    // Detached only after writeTrace has read the history.
    cpuSetHistory(nullptr, 0);
    if (run.log != nullptr) {
        // Last, so that a log with its end line is a run that finished everything it was asked.
        std::fprintf(run.log, "end %s %llu\n", endName(run.end), static_cast<unsigned long long>(run.clock));
        if (std::fclose(run.log) != 0) noteExitStatus(exitOutputNotWritten);
        // Cleared so that resetTestRun doesn't close the file twice and a later start can open a
        // new one.
        run.log = nullptr;
    }
}

// A log still open here is closed without an end line, which marks its run as unfinished. The
// clock is left alone, as startTestRun sets it.
void resetTestRun() {
    if (run.log != nullptr) std::fclose(run.log);
    run.log = nullptr;
    run.control = TestControl{};
    run.stopped = false;
    run.end = TestRunEnd::Budget;
    run.exitCode = 0;
    resetTestCard();
    cpuSetHistory(nullptr, 0);
}
