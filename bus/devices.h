// bus/devices.h: the simple I/O devices of the bus: speaker, keyboard latch, game port.
// They answer through busRead and busWrite and reach the host only through the platform layer.
#pragma once
#include <cstdint>

// One click, as the speaker type says; nothing while the sound is off.
void toggleSpeaker();
void clearKeyStrobe();
// Whether any key of the keyboard is held down now (the //e's $C010 bit 7 in exact timing).
bool anyKeyHeld();
// Button 0, 1 or 2: $80 pressed, $00 released.
uint8_t readButton(uint8_t button);
void triggerPaddles();
// Given the low byte of the address: $FF while paddle 0 ($64) or 1 ($65) is timing, else $00.
uint8_t readPaddle(uint8_t addressLow);

// The keyboard latch: key code in bits 0-6, strobe in bit 7; $FFFF is the quit latch.
uint16_t keyboardLatch();
void setKeyboardLatch(uint16_t value);

void setSpeakerEnabled(bool on);
bool speakerEnabled();
void setSpeakerType(uint8_t type);   // 0, 1 or 2; other values are ignored
uint8_t speakerType();
void setJoystickEnabled(bool on);
bool joystickEnabled();
void setShiftModDisabled(bool disabled);
bool shiftModDisabled();
// Program-start state: latch 0, the options at their defaults (sound on, type 2, joystick on,
// shift-key modification off, the Mockingboard in slot 4 and no mouse card), the paddle
// calibration at its starting range, timers run out, both cards as at power-on.
void resetDevices();
