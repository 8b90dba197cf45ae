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
