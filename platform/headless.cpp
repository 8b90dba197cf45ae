// platform/headless.cpp: the backend with no host devices: no window, no sound, no pacing.
// Keys come only from the queue that scripts and tests fill; the joystick is absent unless a
// test scripts one.
#include "platform/platformInternal.h"

namespace {

struct ScriptedJoystick {
    bool attached;
    uint16_t x, y;
    uint8_t pressedMask;
};
ScriptedJoystick joystick;
uint8_t keyboardStatusByte;

void closeHeadless() {}
void noEvents() {}
// The queue is empty and nobody can type: the caller acts as if ESC was pressed.
bool noKeyCanCome(uint16_t&) { return false; }
uint8_t headlessKeyboardStatus() { return keyboardStatusByte; }
void setHeadlessKeyboardStatus(uint8_t status) { keyboardStatusByte = status; }
void silentToggle(uint32_t) {}
void silentTone(bool, uint16_t) {}
// Unpaced: a click's stall would only slow a test down.
void noWait(uint16_t) {}
void noBell() {}

bool scriptedButtons(uint8_t& pressedMask) {
    if (!joystick.attached) return false;
    pressedMask = joystick.pressedMask;
    return true;
}

bool scriptedPosition(uint16_t& x, uint16_t& y) {
    if (!joystick.attached) return false;
    x = joystick.x;
    y = joystick.y;
    return true;
}

void unpaced(uint32_t) {}

}  // namespace

const PlatformBackend headlessBackend = {
    closeHeadless, noEvents, noKeyCanCome,
    headlessKeyboardStatus, setHeadlessKeyboardStatus,
    silentToggle, silentTone, noWait, noBell,
    scriptedButtons, scriptedPosition, unpaced,
};

void platformSetScriptedJoystick(bool attached, uint16_t x, uint16_t y, uint8_t pressedMask) {
    joystick = {attached, x, y, pressedMask};
}
