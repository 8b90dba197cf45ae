// bench/cpu/flatBus.cpp: the processor benchmark's whole machine: 64K of flat RAM and a
// display that does nothing. The optimised builds inline these into the opcode routines at
// link time, as they do the real bus's page-table path.
#include <array>

#include "cpu/cpu.h"

namespace {
std::array<uint8_t, 65536> ram{};
}

uint8_t* benchRam() { return ram.data(); }
uint8_t busRead(uint16_t address) { return ram[address]; }
void busWrite(uint16_t address, uint8_t value) { ram[address] = value; }
void renderScanLine(uint16_t) {}
void devicesEndOfLine() {}
void presentFrame() {}
void setFlashPhase(FlashPhase) {}
