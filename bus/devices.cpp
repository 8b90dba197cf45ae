// bus/devices.cpp: speaker, keyboard latch and game port on the platform layer.
// The paddle timers count processor cycles; nothing here reads a host clock or caches a reading.
#include "bus/devices.h"

#include "bus/bus.h"
#include "cards/mockingboard.h"
#include "cards/mouseCard.h"
#include "cpu/cpu.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {
constexpr uint16_t quitLatch = 0xFFFF;
constexpr uint16_t clickHertz = 40;
constexpr uint32_t cyclesPerPaddleStep = 11;   // the Apple's paddle loop takes about this per count
constexpr uint32_t paddleTimerBase = 7;

struct Options {
    bool speakerEnabled = true;
    uint8_t speakerType = 2;
    bool joystickEnabled = true;
    bool shiftModDisabled = true;
};

struct GamePort {
    // Smallest and largest raw readings so far: the range widens as the stick reaches its ends.
    uint16_t minimumX = 26, minimumY = 26, maximumX = 27, maximumY = 27;
    uint32_t deadline[2] = {0, 0};
    uint32_t started[2] = {0, 0};   // when each timer began, so the test survives the cycle wrap
};

uint16_t latch = 0;
Options options;
GamePort port;

uint32_t scaled(uint16_t raw, uint16_t minimum, uint16_t maximum) {
    // Wide joystick ranges overflow 16 bits once multiplied by 256; the widening keeps max > min.
    return (static_cast<uint32_t>(raw - minimum) * 256u) / static_cast<uint32_t>(maximum - minimum);
}
}

void toggleSpeaker() {
    if (!options.speakerEnabled) return;
    switch (options.speakerType) {
    case 0:
        platformSpeakerTone(true, clickHertz);
        platformWaitMilliseconds(0);
        platformSpeakerTone(false, clickHertz);
        break;
    case 1:   // a cleaner pulse that stalls the emulation a millisecond per click
        platformSpeakerTone(true, clickHertz);
        platformWaitMilliseconds(1);
        platformSpeakerTone(false, clickHertz);
        break;
    default:   // the host speaker follows the Apple's, edge for edge
        platformSpeakerToggle(cpuState().cycles);
        break;
    }
}

void clearKeyStrobe() {
    if (latch != quitLatch) latch &= 0x7F;   // the quit latch must survive the program's strobe
}

bool anyKeyHeld() { return platformAnyKeyHeld(); }

uint8_t readButton(uint8_t button) {
    if (button == 2) {
        const bool shiftHeld = platformKeyboardStatus() & 0x03;   // right or left Shift
        return (!options.shiftModDisabled && shiftHeld) ? 0x00 : 0x80;
    }
    if (button > 2) return 0x00;
    const bool altHeld = button == 0 ? platformLeftAltHeld() : platformRightAltHeld();
    if (altHeld) return 0x80;
    uint8_t pressed = 0;
    if (!platformJoystickButtons(pressed)) return 0x00;
    return (pressed & (1u << button)) ? 0x80 : 0x00;
}

void triggerPaddles() {
    if (!options.joystickEnabled) return;
    uint16_t x = 0, y = 0;
    if (!platformJoystickPosition(x, y)) return;
    if (x < port.minimumX) port.minimumX = x;
    if (x > port.maximumX) port.maximumX = x;
    if (y < port.minimumY) port.minimumY = y;
    if (y > port.maximumY) port.maximumY = y;
    const uint32_t now = cpuState().cycles;
    const uint32_t scaledX = scaled(x, port.minimumX, port.maximumX);
    const uint32_t scaledY = scaled(y, port.minimumY, port.maximumY);
    port.started[0] = now;
    port.started[1] = now;
    port.deadline[0] = now + scaledX * cyclesPerPaddleStep + paddleTimerBase;
    port.deadline[1] = now + scaledY * cyclesPerPaddleStep + paddleTimerBase;
}

uint8_t readPaddle(uint8_t addressLow) {
    int paddle = -1;
    if (addressLow == 0x64) paddle = 0;
    if (addressLow == 0x65) paddle = 1;
    if (paddle < 0) return 0x00;
    // Measured from the trigger, both sides as unsigned distances: a deadline past the 32-bit
    // wrap is still ahead, and an old one stays run out.
    const uint32_t elapsed = cpuState().cycles - port.started[paddle];
    const uint32_t length = port.deadline[paddle] - port.started[paddle];
    return elapsed <= length ? 0xFF : 0x00;
}

uint16_t keyboardLatch() { return latch; }
void setKeyboardLatch(uint16_t value) { latch = value; }

void setSpeakerEnabled(bool on) { options.speakerEnabled = on; }
bool speakerEnabled() { return options.speakerEnabled; }
void setSpeakerType(uint8_t type) {
    if (type <= 2) options.speakerType = type;
}
uint8_t speakerType() { return options.speakerType; }
void setJoystickEnabled(bool on) { options.joystickEnabled = on; }
bool joystickEnabled() { return options.joystickEnabled; }
void setShiftModDisabled(bool disabled) { options.shiftModDisabled = disabled; }
bool shiftModDisabled() { return options.shiftModDisabled; }

void resetDevices() {
    latch = 0;
    options = Options{};
    port = GamePort{};
    setCardSlot(SlotCard::Mouse, 0);
    setCardSlot(SlotCard::Mockingboard, mockingboardDefaultSlot);
    mockingboardReset();
    mouseCardReset();
}

void devicesEndOfLine() {
    if (cardSlot(SlotCard::Mockingboard) != 0) mockingboardEndOfLine(cpuState().cycles);
    // The mouse card's vertical blanking begins on the first line below the picture.
    if (cardSlot(SlotCard::Mouse) != 0 && cpuState().scanLine == visibleLines) mouseCardVerticalBlank();
}
