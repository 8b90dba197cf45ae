// platform/sdlAudio.h: the window backend's speaker, seen from its other sdl files. Plain
// functions only: no SDL type crosses, so this header needs no SDL include.
#pragma once
#include <cstdint>

// Opens the audio device (SDL's audio subsystem already started); false when there is none,
// and then every call below does nothing.
bool windowAudioOpen();
void windowAudioClose();
void windowAudioToggle(uint32_t cycle);
void windowAudioTone(bool on, uint16_t hertz);
// A short beep queued straight to the device, so it sounds while a menu holds the emulation.
void windowAudioBell();
// Turns everything up to emulated time `cycles` into samples and queues them. At full speed
// the sound is dropped: it would be hundreds of times too fast.
void windowAudioAdvance(uint32_t cycles, bool fullSpeed);
// Whether the cards' sound is heard: a device is open and the emulation runs at the Apple's pace.
bool windowAudioListening();
// The next slice of emulation starts now (tone clicks are placed by wall time within it).
void windowAudioSliceStarts();
// The emulation stood still this long inside the slice (a click's wait).
void windowAudioWaited(uint64_t ns);
