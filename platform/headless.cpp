// platform/headless.cpp: the backend with no host devices: no window, no sound, no pacing.
// The only sound is the WAV file a run may ask for, made from the speaker and the cards.
// Keys come only from the queue that scripts and tests fill; the joystick is absent unless a
// test scripts one.
#include "platform/platformInternal.h"
#include "platform/soundMix.h"
#include "platform/speakerWave.h"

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
void recordedToggle(uint32_t cycle) {
    if (wavRecording()) speakerWaveEdge(cycle);
}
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

// Unpaced; with a WAV file the slice's sound goes into it.
void unpaced(uint32_t cycles) {
    if (!wavRecording()) return;
    static int16_t speaker[speakerSampleRate + 16];
    static int16_t stereo[(speakerSampleRate + 16) * 2];
    const int count = speakerWaveRender(cycles, speaker, speakerSampleRate + 16);
    soundMixStereo(speaker, count, stereo);
    wavWrite(stereo, count);
}

bool cardSoundForWav() { return wavRecording(); }
void noMouseWanted(bool) {}
bool noMouse(int&, int&, bool&) { return false; }

}  // namespace

const PlatformBackend headlessBackend = {
    closeHeadless, noEvents, noKeyCanCome,
    headlessKeyboardStatus, setHeadlessKeyboardStatus,
    recordedToggle, silentTone, noWait, noBell,
    scriptedButtons, scriptedPosition, unpaced,
    cardSoundForWav, noMouseWanted, noMouse,
};

void platformSetScriptedJoystick(bool attached, uint16_t x, uint16_t y, uint8_t pressedMask) {
    joystick = {attached, x, y, pressedMask};
}
