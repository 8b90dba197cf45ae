// shell/shell.h: start-up, the run loop, the PC keyboard and shutdown.
#pragma once
#include <cstdint>

int tandrelMain(int argc, char** argv);
void runLoop();
void pollKeyboard();
void requestQuit();
bool quitRequested();
const char* romFileName();
bool setRomFileName(const char* name);   // false (old name kept) when it does not fit

// The printer path's error handler: a write to the printer failed with this DOS-style error
// code (1 unknown unit, 3 unknown command, 5 bad request, 9 out of paper, 10 write fault, any
// other value "??"). Shows the two-letter code on the emulator's status line; answers Fail
// (and consumes the key) when a key is waiting, otherwise Retry.
enum class PrinterErrorAnswer : uint8_t { Retry, Fail };
PrinterErrorAnswer handlePrinterError(uint8_t dosErrorCode);
