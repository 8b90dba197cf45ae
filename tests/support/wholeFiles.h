// tests/support/wholeFiles.h: whole-file reads and writes for the tests and the fuzz targets.
// Nothing here needs the test framework, so the fuzz targets link it as the tests do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole file; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);
std::string readTextFile(const std::string& path);
// Writes the file anew with exactly these bytes; false when it cannot be written.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
