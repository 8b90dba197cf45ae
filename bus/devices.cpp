// bus/devices.cpp: speaker, keyboard latch and game port.
// Placeholder bodies while the devices are written.
#include "bus/devices.h"

namespace {
uint16_t latch = 0;
bool sound = true;
uint8_t type = 2;
bool joystick = true;
bool shiftModOff = true;
}

void toggleSpeaker() {}
void clearKeyStrobe() { if (latch != 0xFFFF) latch &= 0x7F; }
uint8_t readButton(uint8_t) { return 0; }
void triggerPaddles() {}
uint8_t readPaddle(uint8_t) { return 0; }
uint16_t keyboardLatch() { return latch; }
void setKeyboardLatch(uint16_t value) { latch = value; }
void setSpeakerEnabled(bool on) { sound = on; }
bool speakerEnabled() { return sound; }
void setSpeakerType(uint8_t t) { type = t; }
uint8_t speakerType() { return type; }
void setJoystickEnabled(bool on) { joystick = on; }
bool joystickEnabled() { return joystick; }
void setShiftModDisabled(bool disabled) { shiftModOff = disabled; }
bool shiftModDisabled() { return shiftModOff; }
void resetDevices() { latch = 0; }
