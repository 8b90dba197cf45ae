// bus/bus.cpp: memory banks, the read and write paths and the soft switches.
// Placeholder bodies while the page tables are written.
#include "bus/bus.h"

namespace {
MemoryImage memory;
SoftSwitches switches;
bool guard = false;
bool lcDisabled = false;
bool hardDisk = false;
}

uint8_t busRead(uint16_t address) { return address < 0xC000 ? memory.mainRam[address] : 0; }
void busWrite(uint16_t address, uint8_t value) { if (address < 0xC000) memory.mainRam[address] = value; }
void clearMemory() {}
void resetSoftSwitches() {}
const SoftSwitches& softSwitches() { return switches; }
const MemoryImage& memoryImage() { return memory; }
MemoryImage& memoryImageForLoading() { return memory; }
void setSoftSwitches(const SoftSwitches& s) { switches = s; }
void setVideoFlags(uint16_t flags) { switches.videoFlags = flags; }
void refreshMemoryMap() {}
void setDebuggerGuard(bool on) { guard = on; }
bool debuggerGuard() { return guard; }
void setLanguageCardDisabled(bool disabled) { lcDisabled = disabled; }
bool languageCardDisabled() { return lcDisabled; }
void setHardDiskEnabled(bool enabled) { hardDisk = enabled; }
bool hardDiskEnabled() { return hardDisk; }
