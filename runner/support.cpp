// runner/support.cpp: whole-file reads, SHA-1 for expect_disk_sha1, exact picture comparison and reference files.
#include "runner/runner.h"
#include "runner/runnerInternal.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <png.h>
#include <sstream>
#include <vector>

#include "platform/files.h"

namespace {

// Supplies file reading, SHA-1 digests, PNG comparison and XML escaping to the rest of the runner.
// sha1OfFile reads a file with readWhole and passes its bytes to sha1Hex, which feeds sha1Block 64
// bytes at a time; samePicture decodes both files with readPng and compares the pixels. No state
// is kept between calls. Failures come back as return values, in samePicture with a reason in
// `why`.
uint32_t rotate(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// One 64-byte block into the five state words.
void sha1Block(uint32_t (&h)[5], const uint8_t* block) {
    uint32_t w[80];
    // The bytes are joined high byte first, whatever the byte order of the host.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
               block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f = 0, k = 0;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else f = b ^ c ^ d, k = 0xCA62C1D6;
        // Computed before the shift below, which overwrites the values it reads; the shift itself
        // runs from e down to a for the same reason.
        const uint32_t next = rotate(a, 5) + f + e + k + w[i];
        e = d, d = c, c = rotate(b, 30), b = a, a = next;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

struct Picture {
    uint32_t width = 0, height = 0;
    // Four bytes a pixel, rows packed without padding, so pixel (x, y) starts at 4 * (y * width +
    // x).
    std::vector<uint8_t> rgba;
};

bool readPng(const std::string& path, Picture& picture, std::string& why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        why = path + ": " + image.message;
        return false;
    }
    // One format for every file makes pictures stored with different PNG colour types comparable.
    // It must be set before PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGBA;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        why = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

std::string sha1Hex(const uint8_t* data, size_t size) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    size_t whole = size / 64 * 64;
    for (size_t i = 0; i < whole; i += 64) sha1Block(h, data + i);
    uint8_t tail[128] = {};
    const size_t rest = size - whole;
    std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte length must fit after the rest. With 55 bytes left they end
    // exactly at 64; with 56 they need a second block.
    const size_t tailLength = rest < 56 ? 64 : 128;
    const uint64_t bits = uint64_t{size} * 8;
    // The length in bits, high byte first: for 3 bytes it is 24, so the last byte of the tail is
    // 0x18.
    for (int i = 0; i < 8; ++i) tail[tailLength - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t i = 0; i < tailLength; i += 64) sha1Block(h, tail + i);
    char text[41];
    // Eight digits and a terminator each time; the next word overwrites the terminator, and the
    // last one lands in text[40].
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", h[i]);
    return text;
}

std::string readWhole(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    // Taken right after opening, so an empty file is found although its text is "".
    found = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string readWhole(const std::string& path) {
    bool found = false;
    return readWhole(path, found);
}

std::string sha1OfFile(const std::string& path) {
    bool found = false;
    const std::string bytes = readWhole(path, found);
    // Only a file that cannot be opened gives ""; an empty one gets the digest of zero bytes.
    if (!found) return "";
    return sha1Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool writeReference(const std::string& path, const std::string& bytes) {
    const char* reason = nullptr;
    return replaceFileWith(path.c_str(), bytes.data(), bytes.size(), &reason);
}

bool samePicture(const std::string& reference, const std::string& picture, std::string& why) {
    Picture expected, got;
    if (!readPng(reference, expected, why) || !readPng(picture, got, why)) return false;
    // Equal sizes also make both buffers equally long, which the loop below relies on.
    if (expected.width != got.width || expected.height != got.height) {
        why = std::to_string(got.width) + " x " + std::to_string(got.height) + " against " +
              std::to_string(expected.width) + " x " + std::to_string(expected.height);
        return false;
    }
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < got.rgba.size(); i += 4) {
        // `differ` goes up only for unequal pixels, and its old value 0 marks the first. At width
        // 320, byte 1284 is pixel 321, reported as x 1, y 1.
        if (std::memcmp(&got.rgba[i], &expected.rgba[i], 4) != 0 && differ++ == 0) first = i / 4;
    }
    if (differ == 0) return true;
    why = std::to_string(differ) + " pixels differ, the first at x " + std::to_string(first % got.width) + ", y " +
          std::to_string(first / got.width);
    return false;
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare as large values and print as two digits: 0xC3
    // becomes \xC3.
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02X", unsigned{c});
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}
