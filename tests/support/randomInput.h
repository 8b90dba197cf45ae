// tests/support/randomInput.h: seeded random input for the bad-input tests, drawn the same way
// everywhere so a seed always means the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    return bytes;
}
