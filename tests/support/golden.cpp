// tests/support/golden.cpp: reads and writes golden PNG files with libpng's simple interface.
// Goldens are RGB, 8 bits a component; nothing here knows what the picture shows.
#include "support/golden.h"

#include <png.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "display/display.h"

namespace {

// Compares a picture or a screen of text with its golden file, or rewrites the golden when the
// environment asks for it. The two display entry points turn the display's palette into an RGB
// table and hand their palette indices to matchesGolden, which expands them to packed RGB, so the
// comparison is of colours and not of indices. Text goes its own way through textMatchesGolden, as
// plain bytes. Pictures that fail are written beside the golden, and a later pass or rewrite
// removes that leftover.
std::string goldenPath(const char* name, const char* suffix) {
    return std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name + suffix;
}

// Only the exact value 1 switches to rewriting; with the variable unset, empty or "true" the tests
// compare.
bool updatingGoldens() {
    const char* update = std::getenv("GOLDEN_UPDATE");
    return update && std::strcmp(update, "1") == 0;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    png_image image;
    // libpng wants the structure zeroed apart from its version before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed, width * 3 bytes each.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}


}  // namespace

// The header is read first, which gives the size; the format set between the two steps makes
// libpng convert what the file holds to 8-bit RGB. On failure the outputs may already have
// changed.
bool readPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

::testing::AssertionResult matchesGolden(const char* name, const uint8_t* indices, int width, int height,
                                         const uint8_t (*rgb)[3]) {
    std::vector<uint8_t> actual(static_cast<size_t>(width) * height * 3);
    // Pixel i fills bytes 3i to 3i + 2, so pixel 2 lands in bytes 6 to 8.
    for (int i = 0; i < width * height; ++i) std::memcpy(&actual[3 * i], rgb[indices[i]], 3);
    const std::string golden = goldenPath(name, ".png");
    const std::string actualPath = goldenPath(name, ".actual.png");
    if (updatingGoldens()) {
        if (!writePng(golden, actual, width, height)) {
            return ::testing::AssertionFailure() << "could not write " << golden;
        }
        std::remove(actualPath.c_str());
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    std::vector<uint8_t> expected;
    int goldenWidth = 0, goldenHeight = 0;
    if (!readPng(golden, expected, goldenWidth, goldenHeight)) {
        writePng(actualPath, actual, width, height);
        return ::testing::AssertionFailure() << "no readable golden " << golden << " (actual picture in "
                                             << actualPath << "; GOLDEN_UPDATE=1 makes it the golden)";
    }
    // Must precede the pixel loop, which indexes both buffers by the actual size and would run
    // past the end of a smaller golden.
    if (goldenWidth != width || goldenHeight != height) {
        writePng(actualPath, actual, width, height);
        return ::testing::AssertionFailure() << golden << " is " << goldenWidth << " x " << goldenHeight
                                             << ", the picture " << width << " x " << height;
    }
    int differing = 0, firstX = -1, firstY = -1;
    for (int i = 0; i < width * height; ++i) {
        if (std::memcmp(&actual[3 * i], &expected[3 * i], 3) != 0) {
            // Only the first mismatch sets the position: i = 1000 in a 640-wide picture gives
            // (360, 1).
            if (differing++ == 0) {
                firstX = i % width;
                firstY = i / width;
            }
        }
    }
    if (differing == 0) {
        std::remove(actualPath.c_str());
        return ::testing::AssertionSuccess();
    }
    writePng(actualPath, actual, width, height);
    return ::testing::AssertionFailure() << differing << " pixels differ from " << golden << ", the first at ("
                                         << firstX << ", " << firstY << "); actual picture in " << actualPath;
}

::testing::AssertionResult frameMatchesGolden(const char* name) {
    uint8_t rgb[256][3];
    // All 256 entries are filled, so any byte in the frame is a valid index.
    for (int i = 0; i < 256; ++i) paletteEntry(static_cast<uint8_t>(i), rgb[i][0], rgb[i][1], rgb[i][2]);
    return matchesGolden(name, displayState().frame, frameWidth, frameHeight, rgb);
}

::testing::AssertionResult fullPictureMatchesGolden(const char* name) {
    uint8_t rgb[256][3];
    for (int i = 0; i < 256; ++i) paletteEntry(static_cast<uint8_t>(i), rgb[i][0], rgb[i][1], rgb[i][2]);
    std::vector<uint8_t> doubled(static_cast<size_t>(fullPictureSize) * 2);
    // Row y goes to rows 2y and 2y + 1, so row 3 becomes rows 6 and 7.
    for (int y = 0; y < fullPictureHeight; ++y) {
        const uint8_t* row = displayState().fullPicture + fullPictureWidth * y;
        std::memcpy(&doubled[static_cast<size_t>(2 * y) * fullPictureWidth], row, fullPictureWidth);
        std::memcpy(&doubled[static_cast<size_t>(2 * y + 1) * fullPictureWidth], row, fullPictureWidth);
    }
    return matchesGolden(name, doubled.data(), fullPictureWidth, 2 * fullPictureHeight, rgb);
}

::testing::AssertionResult textMatchesGolden(const char* name, const std::string& actual, const char* what) {
    const std::string golden = goldenPath(name, ".txt");
    if (updatingGoldens()) {
        std::ofstream(golden) << actual;
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    std::ifstream in(golden);
    // A golden that cannot be opened reads as an empty string, so any non-empty screen then counts
    // as different.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == actual) return ::testing::AssertionSuccess();
    const std::string actualPath = goldenPath(name, ".actual.txt");
    std::ofstream(actualPath) << actual;
    return ::testing::AssertionFailure() << what << " differs from " << golden << " (written to " << actualPath
                                         << ")\n";
}
