// platform/soundMix.cpp: a ring of the cards' pairs, drained as the speaker's samples are made,
// and the WAV writer.
#include "platform/soundMix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/speakerWave.h"

namespace {

// One second of pairs plus 8192, so 56192 in all. When that many wait, soundMixAddCard discards
// what is still coming in.
constexpr int ringPairs = speakerSampleRate + 8192;
constexpr int mostAhead = 2400;   // 50 ms: more than a slice's drift, less than an audible lag

// The waiting pairs start at `head` and run for `count`, wrapping at the end; pair p lies at p * 2
// (left) and p * 2 + 1 (right). `last` is the pair most recently played, held while nothing waits.
struct Ring {
    int16_t pairs[ringPairs * 2];
    int head, count;
    int16_t last[2];
};
Ring ring;

int16_t clip(int32_t value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
}

// A null `file` means no recording. `dataBytes` grows only after a whole wavWrite call has
// succeeded, and wavFinish puts it in the header.
struct Wav {
    std::FILE* file;
    uint32_t dataBytes;
    int error;            // the first errno of a failed write, 0 while all went well
    bool tooLong;
};
Wav wav;

constexpr uint32_t wavHeaderBytes = 44;
// The RIFF length is a 32-bit field holding 36 + dataBytes; stopping at 4294967243 keeps that sum
// from wrapping.
constexpr uint32_t largestData = 0xFFFFFFFFu - wavHeaderBytes - 8;

// Low byte first whatever the host's own order: 48000 is 0xBB80 and goes out as 80 BB 00 00.
void putLittle(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void makeHeader(uint8_t (&header)[wavHeaderBytes], uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    putLittle(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittle(header + 16, 16, 4);                        // the format chunk's length
    putLittle(header + 20, 1, 2);                         // PCM
    putLittle(header + 22, 2, 2);                         // channels
    putLittle(header + 24, speakerSampleRate, 4);
    putLittle(header + 28, speakerSampleRate * 4, 4);     // bytes a second
    putLittle(header + 32, 4, 2);                         // bytes a pair
    putLittle(header + 34, 16, 2);                        // bits a sample
    std::memcpy(header + 36, "data", 4);
    putLittle(header + 40, dataBytes, 4);
}

// The first failure is the one reported. A short write may leave errno at 0, so EIO stands in and
// `error` still turns nonzero.
void noteError() {
    if (wav.error == 0) wav.error = errno != 0 ? errno : EIO;
}

}  // namespace

void soundMixReset() {
    ring.head = ring.count = 0;
    ring.last[0] = ring.last[1] = 0;
}

void soundMixAddCard(const int16_t* stereo, int pairs) {
    for (int i = 0; i < pairs; ++i) {
        if (ring.count == ringPairs) break;
        const int at = (ring.head + ring.count) % ringPairs;
        ring.pairs[at * 2] = stereo[i * 2];
        ring.pairs[at * 2 + 1] = stereo[i * 2 + 1];
        ++ring.count;
    }
}

void soundMixStereo(const int16_t* speaker, int count, int16_t* stereo) {
    for (int i = 0; i < count; ++i) {
        if (ring.count > 0) {
            ring.last[0] = ring.pairs[ring.head * 2];
            ring.last[1] = ring.pairs[ring.head * 2 + 1];
            ring.head = (ring.head + 1) % ringPairs;
            --ring.count;
        }
        // The sum is made in 32 bits and then limited: 30000 + 5000 gives 32767 instead of
        // wrapping to a negative sample.
        stereo[i * 2] = clip(int32_t{speaker[i]} + ring.last[0]);
        stereo[i * 2 + 1] = clip(int32_t{speaker[i]} + ring.last[1]);
    }
    // The oldest pairs go, so the card catches up with the speaker: with 3000 waiting, 600 are
    // skipped and 2400 stay.
    if (ring.count > mostAhead) {
        const int drop = ring.count - mostAhead;
        ring.head = (ring.head + drop) % ringPairs;
        ring.count -= drop;
    }
}

int soundMixWaiting() { return ring.count; }

bool wavStart(const char* path, const char** reason) {
    // Finishing the earlier recording first gives it its lengths and closes it; clearing `wav`
    // alone would lose the open file.
    if (wav.file != nullptr) wavFinish(nullptr);
    wav = Wav{};
    wav.file = std::fopen(path, "wb");
    if (wav.file == nullptr) {
        if (reason != nullptr) *reason = std::strerror(errno);
        return false;
    }
    uint8_t header[wavHeaderBytes];
    // Lengths of zero hold the 44 bytes until wavFinish knows the real ones and writes over them.
    makeHeader(header, 0);
    if (std::fwrite(header, 1, sizeof header, wav.file) != sizeof header) noteError();
    return true;
}

bool wavRecording() { return wav.file != nullptr; }

void wavWrite(const int16_t* stereo, int pairs) {
    if (wav.file == nullptr || wav.error != 0 || wav.tooLong || pairs <= 0) return;
    const uint32_t bytes = static_cast<uint32_t>(pairs) * 4;
    // Subtracting from the limit cannot overflow, as adding to `dataBytes` could. Once `tooLong`
    // is set, later calls write nothing.
    if (bytes > largestData - wav.dataBytes) {
        wav.tooLong = true;
        return;
    }
    static uint8_t buffer[(speakerSampleRate + 8192) * 4];
    int done = 0;
    while (done < pairs) {
        const int chunk = pairs - done < int(sizeof buffer / 4) ? pairs - done : int(sizeof buffer / 4);
        // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
        for (int i = 0; i < chunk * 2; ++i) putLittle(buffer + i * 2, static_cast<uint16_t>(stereo[done * 2 + i]), 2);
        errno = 0;
        if (std::fwrite(buffer, 1, size_t(chunk) * 4, wav.file) != size_t(chunk) * 4) {
            noteError();
            return;
        }
        done += chunk;
    }
    wav.dataBytes += bytes;
}

bool wavFinish(const char** reason) {
    if (wav.file == nullptr) return true;
    uint8_t header[wavHeaderBytes];
    makeHeader(header, wav.dataBytes);
    errno = 0;
    // After a failed write the header is left alone. A recording that grew too long still gets the
    // length of what was written, though the result is false.
    if (wav.error == 0 && (std::fflush(wav.file) != 0 || std::fseek(wav.file, 0, SEEK_SET) != 0 ||
                           std::fwrite(header, 1, sizeof header, wav.file) != sizeof header))
        noteError();
    errno = 0;
    // Closing may write out buffered bytes, so its failure counts as well.
    if (std::fclose(wav.file) != 0) noteError();
    wav.file = nullptr;
    const bool ok = wav.error == 0 && !wav.tooLong;
    if (!ok && reason != nullptr) *reason = wav.tooLong ? "the sound ran longer than a WAV file holds" : std::strerror(wav.error);
    return ok;
}
