// cards/mouseCard.h: the mouse card, with registers of our own at $C0n0-$C0n5 that our firmware
// (firmware/mouse.s, in the slot's ROM page) turns into the documented mouse entry points. The
// card keeps the position inside its clamping window, the button, and the mode; at vertical
// blanking it takes the host mouse's movement and pulls the interrupt line for the sources the
// mode enables, until the firmware's SERVEMOUSE asks what they were.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t mouseCardIrqBit = 0x04;   // the card's own bit of the interrupt line

// Register offsets within $C0n0-$C0nF.
constexpr uint8_t mouseRegisterCommand = 0;   // write: a command; read: the last command's result
constexpr uint8_t mouseRegisterData = 1;      // 1-4: X low, X high, Y low, Y high (or min and max)
constexpr uint8_t mouseRegisterMode = 5;      // the mode, bits 0-3

// Commands.
constexpr uint8_t mouseCommandRead = 1;       // position to the data registers, status as result
constexpr uint8_t mouseCommandClear = 2;      // position 0, 0
constexpr uint8_t mouseCommandPosition = 3;   // position from the data registers
constexpr uint8_t mouseCommandClampX = 4;     // minimum from data 1-2, maximum from data 3-4
constexpr uint8_t mouseCommandClampY = 5;
constexpr uint8_t mouseCommandHome = 6;       // position at the window's top left
constexpr uint8_t mouseCommandInit = 7;       // clamps 0-1023, position 0, mode 0
constexpr uint8_t mouseCommandServe = 8;      // interrupt sources as result; the line let go

// Mode bits and status bits, as programs see them in the screen holes.
constexpr uint8_t mouseModeOn = 0x01, mouseModeMoveInterrupt = 0x02, mouseModeButtonInterrupt = 0x04;
constexpr uint8_t mouseModeVblInterrupt = 0x08;
constexpr uint8_t mouseStatusButton = 0x80, mouseStatusWasDown = 0x40, mouseStatusMoved = 0x20;
constexpr uint8_t mouseStatusVbl = 0x08, mouseStatusButtonChanged = 0x04, mouseStatusMovement = 0x02;

constexpr int16_t mouseLargestClamp = 1023;

struct MouseCard {
    int16_t x, y;
    int16_t minX, maxX, minY, maxY;
    uint8_t data[4];
    uint8_t mode;
    uint8_t result;
    uint8_t button;          // 1 while held
    uint8_t buttonAtRead;    // the button at the last READ
    uint8_t movedSinceRead;
    uint8_t movedSinceVbl;
    uint8_t buttonAtVbl;
    uint8_t sources;         // interrupt causes not yet served
};

void mouseCardReset();
uint8_t mouseCardRead(uint8_t offset);
void mouseCardWrite(uint8_t offset, uint8_t value);
// Once a frame at vertical blanking: the host mouse's motion, then the interrupts.
void mouseCardVerticalBlank();
// The host's hand on the mouse: an absolute place (the /keys {MOUSE X,Y}), a movement by,
// and the button.
void mouseCardMoveTo(int x, int y);
void mouseCardMoveBy(int dx, int dy);
void mouseCardSetButton(bool down);
const MouseCard& mouseCard();

// Our firmware's ROM page, loaded at start-up.
uint8_t* mouseCardRomForLoading();
const uint8_t* mouseCardRom();

constexpr size_t mouseCardStateSize = 1 + 12 + 4 + 8;
size_t mouseCardSaveState(uint8_t* out, size_t room);
bool mouseCardCheckState(const uint8_t* payload, size_t length);
void mouseCardLoadState(const uint8_t* payload, size_t length);
