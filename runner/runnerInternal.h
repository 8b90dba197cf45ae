// runner/runnerInternal.h: what the runner's sources share among themselves.
#pragma once
#include <string>

// A file's bytes whole ("" when it cannot be read); `found` says whether it could be opened.
std::string readWhole(const std::string& path, bool& found);
std::string readWhole(const std::string& path);
// A reference file (--rebaseline) written whole or not at all; the old one stays on failure.
bool writeReference(const std::string& path, const std::string& bytes);
// Whether two PNG files hold the same picture, pixel for pixel; `why` says how they differ.
bool samePicture(const std::string& reference, const std::string& picture, std::string& why);
// Text fit for XML: the five special characters escaped, control bytes other than tab and line
// end, and bytes beyond ASCII, as "\xNN".
std::string xmlEscape(const std::string& text);
