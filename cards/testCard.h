// cards/testCard.h: the test card, a card that a program under test talks to so that a test run
// learns from the program itself how it went: an exit code, printed output, numbered
// checkpoints and screenshot requests. It is in no slot unless asked for. The card only keeps
// what the program wrote, in a fixed queue; the shell drains it between slices and decides what
// becomes of it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t testCardDefaultSlot = 2;
// Slots whose I/O registers are free on every model: 1 and 5 to 7 hold the printer, the
// floppy, the Disk II and the hard-disk cards.
constexpr uint8_t testCardFirstSlot = 2;
constexpr uint8_t testCardLastSlot = 4;

// Registers, as offsets in the slot's sixteen I/O addresses ($C0A0 + offset in slot 2).
constexpr uint8_t testCardExitRegister = 0;         // read: testCardIdentity; write: exit code, ends the run
constexpr uint8_t testCardPrintRegister = 1;        // read: testCardVersion; write: one byte of output
constexpr uint8_t testCardCheckpointRegister = 2;   // write: checkpoint number
constexpr uint8_t testCardScreenshotRegister = 3;   // write: screenshot number
constexpr uint8_t testCardIdentity = 0x54;          // "T"
constexpr uint8_t testCardVersion = 0x01;

enum class TestCardEventKind : uint8_t { Print, Checkpoint, Screenshot, Exit };
struct TestCardEvent {
    TestCardEventKind kind;
    uint8_t value;
    uint32_t cycles;   // the processor's cycle counter at the write
};
// Events a slice may leave before the shell drains them; a frame has room for about 4,300
// register writes, so only a program that writes in a tight loop for a whole frame loses any.
constexpr size_t testCardEventCapacity = 8192;

// 0 takes the card out; a slot outside 2 to 4 is refused (false, nothing changed).
bool setTestCardSlot(uint8_t slot);
uint8_t testCardSlot();
// The bus's calls for the card's slot, with the register offset 0 to 15.
uint8_t testCardRead(uint8_t offset);
void testCardWrite(uint8_t offset, uint8_t value);
// The events since the last clear, oldest first, and how many did not fit.
const TestCardEvent* testCardEvents(size_t& count, size_t& lost);
void clearTestCardEvents();
// Power-on state: no card, no events.
void resetTestCard();
