// tests/cards/testCardTest.cpp: the test card's registers as the Apple sees them through the bus,
// in each slot it may take, and its absence when nobody asked for it.
#include <gtest/gtest.h>

#include <iterator>

#include "bus/bus.h"
#include "cards/testCard.h"
#include "cpu/cpu.h"
#include "support/machineForTest.h"

namespace {

// Checks the test card from the Apple's side: the tests seat it with setTestCardSlot, read and
// write its registers over the bus, and fetch what it recorded with testCardEvents, which also
// reports how many events were lost. Each slot has 16 addresses from $C080 + slot * 16, so offset
// 9 in slot 2 is $C0A9. A machine reset comes before the card is seated, and an empty slot is
// known by reading 0xA0.
uint16_t slotRegister(uint8_t slot, uint8_t offset) {
    return static_cast<uint16_t>(0xC080 + slot * 16 + offset);
}

TEST(TestCard, IsAbsentUnlessAskedFor) {
    resetMachineForTest(MachineModel::II);
    EXPECT_EQ(testCardSlot(), 0);
    for (uint8_t slot = testCardFirstSlot; slot <= testCardLastSlot; ++slot) {
        EXPECT_EQ(busRead(slotRegister(slot, 0)), 0xA0) << "slot " << int(slot);
        busWrite(slotRegister(slot, 0), 7);
    }
    size_t count = 0, lost = 0;
    testCardEvents(count, lost);
    EXPECT_EQ(count, 0u);
}

TEST(TestCard, AnswersInItsSlotOnlyOnBothModels) {
    for (MachineModel model : {MachineModel::II, MachineModel::IIe}) {
        for (uint8_t slot = testCardFirstSlot; slot <= testCardLastSlot; ++slot) {
            resetMachineForTest(model);
            ASSERT_TRUE(setTestCardSlot(slot));
            // Reading and writing the same register differ: the exit and print registers read as
            // the card's identity and version. Offset 5 reads 0x00 rather than an empty slot's
            // 0xA0, so the card answers there too.
            EXPECT_EQ(busRead(slotRegister(slot, testCardExitRegister)), testCardIdentity);
            EXPECT_EQ(busRead(slotRegister(slot, testCardPrintRegister)), testCardVersion);
            EXPECT_EQ(busRead(slotRegister(slot, 5)), 0x00);
            for (uint8_t other = testCardFirstSlot; other <= testCardLastSlot; ++other) {
                if (other != slot) {
                    EXPECT_EQ(busRead(slotRegister(other, 0)), 0xA0);
                }
            }
        }
    }
}

TEST(TestCard, RefusesSlotsThatHoldOtherCards) {
    resetMachineForTest(MachineModel::II);
    for (uint8_t slot : {1, 5, 6, 7, 8, 255}) EXPECT_FALSE(setTestCardSlot(slot)) << int(slot);
    EXPECT_EQ(testCardSlot(), 0);
    // Slot 0 means no card; one is seated first so that the 0 has something to remove.
    EXPECT_TRUE(setTestCardSlot(3));
    EXPECT_TRUE(setTestCardSlot(0));
    EXPECT_EQ(testCardSlot(), 0);
}

TEST(TestCard, KeepsWritesInOrderWithTheirCycle) {
    resetMachineForTest(MachineModel::II);
    ASSERT_TRUE(setTestCardSlot(2));
    struct Write {
        uint8_t offset, value;
        TestCardEventKind kind;
    };
    const Write writes[] = {
        {testCardPrintRegister, 'H', TestCardEventKind::Print},
        {testCardCheckpointRegister, 3, TestCardEventKind::Checkpoint},
        {testCardScreenshotRegister, 1, TestCardEventKind::Screenshot},
        {testCardExitRegister, 42, TestCardEventKind::Exit},
    };
    for (const Write& write : writes) busWrite(slotRegister(2, write.offset), write.value);
    busWrite(slotRegister(2, 9), 1);   // an address that does nothing
    size_t count = 0, lost = 0;
    const TestCardEvent* events = testCardEvents(count, lost);
    // The write to offset 9 must neither be recorded nor count as lost, which leaves the four
    // events above.
    ASSERT_EQ(count, std::size(writes));
    EXPECT_EQ(lost, 0u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(events[i].kind, writes[i].kind);
        EXPECT_EQ(events[i].value, writes[i].value);
        // No instruction runs between the bus writes, so all the events carry the cycle count the
        // CPU still shows.
        EXPECT_EQ(events[i].cycles, cpuState().cycles);
    }
    clearTestCardEvents();
    testCardEvents(count, lost);
    EXPECT_EQ(count, 0u);
}

TEST(TestCard, CountsWhatDoesNotFit) {
    resetMachineForTest(MachineModel::II);
    ASSERT_TRUE(setTestCardSlot(4));
    // Five writes more than the buffer holds: the count stops at the capacity and the excess is
    // only counted as lost.
    for (size_t i = 0; i < testCardEventCapacity + 5; ++i) busWrite(slotRegister(4, testCardPrintRegister), 'x');
    size_t count = 0, lost = 0;
    testCardEvents(count, lost);
    EXPECT_EQ(count, testCardEventCapacity);
    EXPECT_EQ(lost, 5u);
}

}  // namespace
