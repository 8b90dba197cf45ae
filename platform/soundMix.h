// platform/soundMix.h: the cards' stereo sound added to the speaker's, and the WAV file a
// headless run can write of the result. Pure arithmetic and plain files; the window backend
// queues what the mixer makes, and the tests check it sample by sample.
#pragma once
#include <cstdint>

// Nothing waiting, the last pair silent.
void soundMixReset();
// Pairs (left, right) the cards made, in time with the speaker's samples.
void soundMixAddCard(const int16_t* stereo, int pairs);
// The speaker's `count` samples as pairs with the cards' sound added, `count` pairs into
// `stereo`. A card that made fewer pairs than the speaker has samples holds its last pair, so a
// short slice neither gaps nor clicks; pairs far ahead of the speaker are dropped.
void soundMixStereo(const int16_t* speaker, int count, int16_t* stereo);
int soundMixWaiting();

// The WAV file: 48 kHz, 16-bit stereo. A failure gives the reason and keeps no file open.
bool wavStart(const char* path, const char** reason);
bool wavRecording();
void wavWrite(const int16_t* stereo, int pairs);
// Writes the lengths into the header and closes; false when any write failed, with the reason.
bool wavFinish(const char** reason);
