// bus/devices.h: the simple I/O devices of the bus: speaker, keyboard latch, game port.
#pragma once
#include <cstdint>

void toggleSpeaker();
void clearKeyStrobe();
uint8_t readButton(uint8_t button);
void triggerPaddles();
uint8_t readPaddle(uint8_t addressLow);

// The keyboard latch: key code in bits 0-6, strobe in bit 7; $FFFF is the quit latch.
uint16_t keyboardLatch();
void setKeyboardLatch(uint16_t value);

void setSpeakerEnabled(bool on);
bool speakerEnabled();
void setSpeakerType(uint8_t type);   // 0, 1 or 2
uint8_t speakerType();
void setJoystickEnabled(bool on);
bool joystickEnabled();
void setShiftModDisabled(bool disabled);
bool shiftModDisabled();
void resetDevices();
