// firmware/makeDemoDisk.cpp: a build-time tool that lays our assembled demo program onto a
// 140K DOS-order disk image, physical sector p of track 0 holding bytes p*256 onward, so the
// boot ROM loads it into $0800. It writes only the output file it is given.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr size_t imageBytes = 143360;
constexpr size_t sectorBytes = 256;
constexpr size_t sectorsPerTrack = 16;
// Where physical sector p of a track sits in a DOS-order file, in sectors.
constexpr int dosOrderPosition[sectorsPerTrack] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s program.bin disk.dsk\n", argv[0]);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> program(sectorBytes * sectorsPerTrack + 1);
    const size_t length = std::fread(program.data(), 1, program.size(), in);
    std::fclose(in);
    if (length == 0 || length > sectorBytes * sectorsPerTrack) {
        std::fprintf(stderr, "%s: %zu bytes; the demo must fill 1 to 16 sectors of track 0\n", argv[1], length);
        return 1;
    }
    std::vector<uint8_t> image(imageBytes, 0);
    for (size_t sector = 0; sector * sectorBytes < length; ++sector) {
        for (size_t i = 0; i < sectorBytes && sector * sectorBytes + i < length; ++i) {
            image[dosOrderPosition[sector] * sectorBytes + i] = program[sector * sectorBytes + i];
        }
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", argv[2]);
        return 1;
    }
    return 0;
}
