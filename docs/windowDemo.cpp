// docs/windowDemo.cpp: shows the window backend at work for the screenshots beside it: a test
// picture in the frame, then the text console with the built-in font. Not part of the build:
//   g++ -std=c++20 -I.. windowDemo.cpp -o windowDemo <build>/libtandrel_machine.a
//       <build>/libtandrel_cpu.a <build>/libtandrel_sdl.a -lSDL2 -lpng   (one line)
// Run under a display; it shows each screen for the seconds given (default 3) and says so on stdout.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "platform/platform.h"

namespace {

uint8_t frame[320 * 200];

// The sixteen lo-res colours (a common Apple palette) and a grey ramp, in 6-bit components.
constexpr uint8_t loresColours[16][3] = {
    {0, 0, 0},      {227, 30, 96},  {96, 78, 189},  {255, 68, 253}, {0, 163, 96},   {156, 156, 156},
    {20, 207, 253}, {208, 195, 255}, {96, 114, 3},  {255, 106, 60}, {156, 156, 156}, {255, 160, 208},
    {20, 245, 60},  {208, 221, 141}, {114, 255, 208}, {255, 255, 255}};

void plot(int x, int y, uint8_t index) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) frame[y * 320 + x] = index;
}

void makeTestPicture() {
    for (int i = 0; i < 16; i++) {
        platformSetColorRegister(uint8_t(i), loresColours[i][0] >> 2, loresColours[i][1] >> 2, loresColours[i][2] >> 2);
    }
    for (int i = 0; i < 64; i++) platformSetColorRegister(uint8_t(64 + i), uint8_t(i), uint8_t(i), uint8_t(i));
    platformSetColorRegister(200, 63, 63, 0);
    std::memset(frame, 0, sizeof frame);
    // Sixteen colour bars in the top half.
    for (int y = 10; y < 100; y++) {
        for (int x = 0; x < 280; x++) plot(20 + x, y, uint8_t(x * 16 / 280));
    }
    // A grey ramp through 64 registers.
    for (int y = 104; y < 124; y++) {
        for (int x = 0; x < 280; x++) plot(20 + x, y, uint8_t(64 + x * 64 / 280));
    }
    // A checkerboard of single pixels: nearest-pixel scaling keeps it sharp.
    for (int y = 130; y < 190; y++) {
        for (int x = 20; x < 120; x++) plot(x, y, ((x + y) & 1) ? 15 : 0);
    }
    // A circle as the monitor shows it: pixels are 1.2 times as tall as wide at 4:3.
    for (int a = 0; a < 3600; a++) {
        const double t = a * 3.14159265358979 / 1800.0;
        plot(int(210 + 30 * std::cos(t) + 0.5), int(160 + 25 * std::sin(t) + 0.5), 200);
    }
    // A frame around the whole picture.
    for (int x = 0; x < 320; x++) {
        plot(x, 0, 15);
        plot(x, 199, 15);
    }
    for (int y = 0; y < 200; y++) {
        plot(0, y, 15);
        plot(319, y, 15);
    }
}

void showConsole() {
    platformEnterTextMode();
    consoleSetAttribute(0x07);
    consoleClear();
    consoleSetCursor(CursorShape::Normal);
    consolePrint("             Tandrel v1.25\r\n");
    consolePrint("   The window backend's text console, 80 x 25 cells of 8 x 8\r\n");
    consolePrint("\r\n[ESC] - Resume emulation\r\n\r\n[B] - System ROM select\r\n[C] - Character set select\r\n");
    for (int colour = 0; colour < 16; colour++) {
        consoleSetAttribute(uint8_t(colour == 0 ? 0x70 : colour));
        consolePrintf(" %X ", colour);
    }
    consoleSetAttribute(0x1F);
    consolePrint("\r\n\r\n White on blue ");
    consoleSetAttribute(0x70);
    consolePrint(" black on light grey (a selected entry) ");
    consoleSetAttribute(0x07);
    consolePrint("\r\n\r\n");
    for (int c = 0x20; c < 0x100; c++) {
        consolePutChar(uint8_t(c));
        if ((c & 0x3F) == 0x1F) consolePrint("\r\n");
    }
    consolePrint("\r\n\r\nQuit to DOS: Are you sure? (y/n) ");
}

// Keeps the window alive (paced frames or key polls) for a number of seconds.
void hold(double seconds, bool graphics) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint32_t cycles = 0;
    while (std::chrono::steady_clock::now() < end && !platformQuitRequested()) {
        if (graphics) {
            platformShowFrame(frame);
            cycles += 17355;
            platformPace(cycles);
        } else {
            uint16_t word;
            platformPollKey(word);
            platformWaitMilliseconds(10);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (platformInit(true) != Backend::Window) {
        std::puts("no window could be opened");
        return 1;
    }
    platformSetFont(fontGlyphs());
    makeTestPicture();
    platformEnterGraphicsMode();
    std::puts("graphics");
    std::fflush(stdout);
    hold(seconds, true);
    showConsole();
    std::puts("console");
    std::fflush(stdout);
    hold(seconds, false);
    platformShutdown();
    return 0;
}
