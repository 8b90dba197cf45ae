// shell/testRun.h: what a run does beyond an ordinary headless run when a test asks for it: the
// test card's events, the stop conditions of `tandrel test` and what the run keeps at its end.
// The runner describes them in a small control file (`--testcontrol FILE`) of one
// "key value" line each; `--testcard N` alone puts the card in with its events on the terminal.
#pragma once
#include <cstddef>
#include <cstdint>

// The end of a run, as the log's "end" line names it.
enum class TestRunEnd : uint8_t { Budget, UntilText, UntilPc, UntilMemory, CardExit, Signal };

// Limits of the control file; a line beyond them is refused.
constexpr size_t testControlMaxBytes = 64;     // until_memory
constexpr size_t testControlMaxDumps = 16;
constexpr size_t testControlMaxDumpBytes = 0xC000;
constexpr size_t testControlPathSize = 256;
constexpr uint32_t testRunHistorySize = 200;   // instructions kept for "trace"

// Reads the control file whole. false, with the reason in `why` (fit for "FILE: why") and
// nothing kept, when it cannot be read or holds a line it does not know.
bool readTestControl(const char* path, const char*& why, char (&line)[96]);
// "--testcard N": false for a slot outside 2 to 4.
bool takeTestCardSlot(const char* text);
// After the processor's reset, before the first slice: the card, the until_pc stop, the trace.
void startTestRun();
// After every slice: the card's events into the log (or onto the terminal), screenshots asked
// for, the until_memory stop. True when the run must end.
bool testRunAfterSlice();
// The run loop's call when the processor stopped for the debugger: true (and the run ends)
// when it stopped at the until_pc address.
bool testRunStopsAtBreakpoint();
// After the run: the log's end line, the memory asked for, the state image and the trace.
void finishTestRun();
// No card, no control: as at power-on.
void resetTestRun();
