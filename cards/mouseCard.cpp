// cards/mouseCard.cpp: the mouse card's position, clamps, button and interrupt sources.
#include "cards/mouseCard.h"

#include <initializer_list>

#include "cpu/cpu.h"
#include "platform/platform.h"

namespace {

// Keeps one mouse in a single static record that the register, host and state functions all share.
// The program writes arguments into four data registers and then a command, which runs at once and
// leaves its answer in the data or result registers. Host movement passes through the clamping
// window and sets moved flags; once a frame the vertical blank compares those flags and the button
// with the mode, records causes and pulls the interrupt line. The line stays held until a serve,
// an initialise, a reset or a state load lets it go.
constexpr uint8_t stateVersion = 1;

MouseCard card;
uint8_t rom[0x100];

// Takes an int so that a position plus a large movement is limited before it is narrowed to 16
// bits.
int16_t clamped(int value, int16_t low, int16_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int16_t>(value);
}

// Movement is judged after clamping, so pushing against an edge does not count: at x 1023 with
// maximum 1023, a move of 5 gives 1028, clamps back to 1023 and sets no flag. The two flags are
// separate because the read command and the vertical blank each clear their own.
void placeAt(int x, int y) {
    const int16_t newX = clamped(x, card.minX, card.maxX), newY = clamped(y, card.minY, card.maxY);
    if (newX != card.x || newY != card.y) {
        card.movedSinceRead = 1;
        card.movedSinceVbl = 1;
    }
    card.x = newX;
    card.y = newY;
}

// The cast makes the word signed: bytes $FF $FF give -1.
int16_t dataWord(int first) { return static_cast<int16_t>(card.data[first] | (card.data[first + 1] << 8)); }

void setData(int16_t x, int16_t y) {
    card.data[0] = static_cast<uint8_t>(x & 0xFF);
    card.data[1] = static_cast<uint8_t>((x >> 8) & 0xFF);
    card.data[2] = static_cast<uint8_t>(y & 0xFF);
    card.data[3] = static_cast<uint8_t>((y >> 8) & 0xFF);
}

void clampAxis(int16_t& low, int16_t& high) {
    low = dataWord(0);
    high = dataWord(2);
    if (high < low) high = low;   // an empty window keeps the mouse at its minimum
    // The new window may push the mouse, and that counts as movement: x 500 under a window of 0 to
    // 279 becomes 279.
    placeAt(card.x, card.y);
}

void releaseLine() { cpuSetIrqLine(mouseCardIrqBit, false); }

void initialise() {
    // The button is the host's state, so it outlives the wipe; copying it to both earlier-button
    // fields keeps a held button from looking like a fresh change.
    const uint8_t button = card.button;
    card = MouseCard{};
    card.maxX = card.maxY = mouseLargestClamp;
    card.button = card.buttonAtRead = card.buttonAtVbl = button;
    releaseLine();
}

void command(uint8_t value) {
    switch (value) {
    case mouseCommandRead:
        setData(card.x, card.y);
        // Built before the two lines below move the baseline on. A button held now and at the last
        // read, with no movement, gives $80 + $40 = $C0.
        card.result = static_cast<uint8_t>((card.button ? mouseStatusButton : 0) |
                                           (card.buttonAtRead ? mouseStatusWasDown : 0) |
                                           (card.movedSinceRead ? mouseStatusMoved : 0));
        card.buttonAtRead = card.button;
        card.movedSinceRead = 0;
        break;
    case mouseCommandClear:
        card.x = card.y = 0;
        break;
    case mouseCommandPosition: placeAt(dataWord(0), dataWord(2)); break;
    case mouseCommandClampX: clampAxis(card.minX, card.maxX); break;
    case mouseCommandClampY: clampAxis(card.minY, card.maxY); break;
    case mouseCommandHome: placeAt(card.minX, card.minY); break;
    case mouseCommandInit: initialise(); break;
    case mouseCommandServe:
        // The causes must be copied out before they are cleared, since the result register is the
        // only place the program can read them.
        card.result = card.sources;
        card.sources = 0;
        releaseLine();
        break;
    default: break;
    }
}

}  // namespace

void mouseCardReset() {
    card = MouseCard{};
    card.maxX = card.maxY = mouseLargestClamp;
    releaseLine();
}

uint8_t mouseCardRead(uint8_t offset) {
    const uint8_t reg = offset & 0x0F;
    if (reg == mouseRegisterCommand) return card.result;
    if (reg >= mouseRegisterData && reg < mouseRegisterData + 4) return card.data[reg - mouseRegisterData];
    if (reg == mouseRegisterMode) return card.mode;
    return 0x00;
}

void mouseCardWrite(uint8_t offset, uint8_t value) {
    const uint8_t reg = offset & 0x0F;
    if (reg == mouseRegisterCommand) command(value);
    else if (reg >= mouseRegisterData && reg < mouseRegisterData + 4) card.data[reg - mouseRegisterData] = value;
    else if (reg == mouseRegisterMode) card.mode = value & 0x0F;
}

void mouseCardVerticalBlank() {
    int dx = 0, dy = 0;
    // Starts from the present button.
    bool down = card.button != 0;
    if (platformTakeMouseMotion(dx, dy, down)) {
        if (dx != 0 || dy != 0) mouseCardMoveBy(dx, dy);
        mouseCardSetButton(down);
    }
    // With the mouse off the baselines still follow, so movement or clicks made meanwhile raise
    // nothing when it is turned on.
    if (!(card.mode & mouseModeOn)) {
        card.movedSinceVbl = 0;
        card.buttonAtVbl = card.button;
        return;
    }
    uint8_t raised = 0;
    if ((card.mode & mouseModeMoveInterrupt) && card.movedSinceVbl) raised |= mouseStatusMovement;
    if ((card.mode & mouseModeButtonInterrupt) && card.button != card.buttonAtVbl) raised |= mouseStatusButtonChanged;
    if (card.mode & mouseModeVblInterrupt) raised |= mouseStatusVbl;
    card.movedSinceVbl = 0;
    card.buttonAtVbl = card.button;
    // Earlier causes not yet served stay recorded, and the line stays as it was.
    if (raised == 0) return;
    // Causes pile up across frames until served: movement in one frame and a blank in the next
    // give $02 + $08 = $0A.
    card.sources |= raised;
    cpuSetIrqLine(mouseCardIrqBit, true);
}

void mouseCardMoveTo(int x, int y) { placeAt(x, y); }
void mouseCardMoveBy(int dx, int dy) { placeAt(card.x + dx, card.y + dy); }
void mouseCardSetButton(bool down) { card.button = down ? 1 : 0; }
const MouseCard& mouseCard() { return card; }

uint8_t* mouseCardRomForLoading() { return rom; }
const uint8_t* mouseCardRom() { return rom; }

size_t mouseCardSaveState(uint8_t* out, size_t room) {
    if (room < mouseCardStateSize) return 0;
    uint8_t* at = out;
    *at++ = stateVersion;
    // This order is the format: the check and the load both depend on it.
    for (int16_t v : {card.x, card.y, card.minX, card.maxX, card.minY, card.maxY}) {
        *at++ = static_cast<uint8_t>(v & 0xFF);
        *at++ = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    for (uint8_t b : card.data) *at++ = b;
    for (uint8_t b : {card.mode, card.result, card.button, card.buttonAtRead, card.movedSinceRead,
                      card.movedSinceVbl, card.buttonAtVbl, card.sources})
        *at++ = b;
    return static_cast<size_t>(at - out);
}

bool mouseCardCheckState(const uint8_t* payload, size_t length) {
    // The length is tested first, so an empty payload is never read.
    if (length != mouseCardStateSize || payload[0] != stateVersion) return false;
    int16_t words[6];
    for (int i = 0; i < 6; ++i) words[i] = static_cast<int16_t>(payload[1 + 2 * i] | (payload[2 + 2 * i] << 8));
    // Each axis a window inside the card's range, the position inside it.
    for (int axis = 0; axis < 2; ++axis) {
        const int16_t position = words[axis], low = words[2 + 2 * axis], high = words[3 + 2 * axis];
        if (low > high || position < low || position > high) return false;
    }
    return true;
}

// Tests neither length nor version, so the payload must have passed mouseCardCheckState first.
void mouseCardLoadState(const uint8_t* payload, size_t) {
    const uint8_t* at = payload + 1;
    for (int16_t* v : {&card.x, &card.y, &card.minX, &card.maxX, &card.minY, &card.maxY}) {
        *v = static_cast<int16_t>(at[0] | (at[1] << 8));
        at += 2;
    }
    for (uint8_t& b : card.data) b = *at++;
    for (uint8_t* b : {&card.mode, &card.result, &card.button, &card.buttonAtRead, &card.movedSinceRead,
                       &card.movedSinceVbl, &card.buttonAtVbl, &card.sources})
        *b = *at++;
    // Mode and sources are not covered by the check, so bits the card does not have are dropped
    // here.
    card.mode &= 0x0F;
    card.sources &= mouseStatusVbl | mouseStatusButtonChanged | mouseStatusMovement;
    cpuSetIrqLine(mouseCardIrqBit, card.sources != 0);
    if (card.sources != 0) cpuSetP(cpuGetP());   // a line held across the load is looked at again
}
