// cards/testCard.cpp: the test card's registers and its queue of events.
#include "cards/testCard.h"

#include "cpu/cpu.h"

namespace {

// Bus writes append to one fixed array, which the caller reads in place and then empties by
// zeroing the counts; the slot number is separate, so emptying the queue leaves the card where it
// is.
struct TestCard {
    uint8_t slot;   // 0: not in the machine
    size_t count;
    size_t lost;
    TestCardEvent events[testCardEventCapacity];
};

TestCard card;

// When the queue is full the oldest events stay: with 8192 stored, the next write only raises
// `lost` to 1.
void keep(TestCardEventKind kind, uint8_t value) {
    if (card.count == testCardEventCapacity) {
        ++card.lost;
        return;
    }
    card.events[card.count++] = {kind, value, cpuState().cycles};
}

}  // namespace

bool setTestCardSlot(uint8_t slot) {
    if (slot != 0 && (slot < testCardFirstSlot || slot > testCardLastSlot)) return false;
    card.slot = slot;
    return true;
}

uint8_t testCardSlot() {
    return card.slot;
}

uint8_t testCardRead(uint8_t offset) {
    switch (offset & 0x0F) {
    case testCardExitRegister: return testCardIdentity;
    case testCardPrintRegister: return testCardVersion;
    default: return 0x00;
    }
}

void testCardWrite(uint8_t offset, uint8_t value) {
    // Only the low four bits select, so offset 0x13 reaches register 3.
    switch (offset & 0x0F) {
    case testCardExitRegister: keep(TestCardEventKind::Exit, value); break;
    case testCardPrintRegister: keep(TestCardEventKind::Print, value); break;
    case testCardCheckpointRegister: keep(TestCardEventKind::Checkpoint, value); break;
    case testCardScreenshotRegister: keep(TestCardEventKind::Screenshot, value); break;
    default: break;   // the other twelve addresses do nothing
    }
}

// The pointer is into the live queue, so read the events before clearing: the next write
// afterwards overwrites entry 0.
const TestCardEvent* testCardEvents(size_t& count, size_t& lost) {
    count = card.count;
    lost = card.lost;
    return card.events;
}

void clearTestCardEvents() {
    card.count = 0;
    card.lost = 0;
}

void resetTestCard() {
    card.slot = 0;
    clearTestCardEvents();
}
