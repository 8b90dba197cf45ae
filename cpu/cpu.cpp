// cpu/cpu.cpp: the processor's state, its requests and the scan-line clock that runs slices.
// Instructions themselves live in cpu/execute.cpp; nothing here touches memory except
// through busRead and busWrite.
#include "cpu/cpu.h"

namespace {

// Power-on values: a line length and the 65C02, so a slice before cpuReset still keeps time.
constexpr CpuState powerOnState() {
    CpuState state{};
    state.cyclesPerLine = cpuCyclesPerLine;
    state.variant = 1;
    return state;
}

CpuState cpu = powerOnState();

}  // namespace

const CpuState& cpuState() { return cpu; }

void cpuReset() {
    cpu.a = cpu.x = cpu.y = 0;
    cpu.flagN = cpu.flagV = cpu.flagB = cpu.flagD = cpu.flagI = cpu.flagZ = cpu.flagC = 0;
    cpu.s = 0xFF;
    cpu.cycles = 0;
    cpu.lineStart = 0;
    cpu.cyclesPerLine = cpuCyclesPerLine;
    cpu.trace = 0;
    cpu.breakpointArmed = 0;
    cpu.requests = cpuRequestResetBit;
}

void cpuRunSlice() {}

void cpuRequestReset() { cpu.requests = cpuRequestResetBit; }
void cpuRequestNmi() { cpu.requests |= cpuRequestNmiBit; }
void cpuRequestIrq() { cpu.requests |= cpuRequestIrqBit; }

uint8_t cpuGetP() {
    return static_cast<uint8_t>(cpu.flagN << 7 | cpu.flagV << 6 | 0x20 | cpu.flagB << 4 | cpu.flagD << 3 |
                                cpu.flagI << 2 | cpu.flagZ << 1 | cpu.flagC);
}

void cpuSetP(uint8_t p) {
    cpu.flagN = p >> 7 & 1;
    cpu.flagV = p >> 6 & 1;
    cpu.flagB = p >> 4 & 1;
    cpu.flagD = p >> 3 & 1;
    cpu.flagI = p >> 2 & 1;
    cpu.flagZ = p >> 1 & 1;
    cpu.flagC = p & 1;
}

void cpuSetBreakpoint(uint16_t address) {
    cpu.breakpoint = address;
    cpu.breakpointArmed = 1;
}
void cpuClearBreakpoint() { cpu.breakpointArmed = 0; }
void cpuSetTrace(bool on) { cpu.trace = on ? 1 : 0; }
uint16_t cpuGetPC() { return cpu.pc; }
void cpuSetPC(uint16_t address) { cpu.pc = address; }
uint8_t cpuGetA() { return cpu.a; }
uint8_t cpuGetX() { return cpu.x; }
uint8_t cpuGetY() { return cpu.y; }
uint16_t cpuGetStackAddress() { return static_cast<uint16_t>(0x0100 + cpu.s); }
uint16_t cpuGetVariant() { return cpu.variant; }
void cpuSetVariant(uint16_t variant) { cpu.variant = variant; }
uint16_t cpuGetDelay() { return cpu.delay; }
void cpuSetDelay(uint16_t delay) { cpu.delay = delay; }
uint8_t cpuGetRequests() { return cpu.requests; }

int cpuSaveState(std::FILE*) { return -1; }
int cpuLoadState(std::FILE*) { return -1; }
