// tests/support/wholeFiles.cpp: whole-file reads and writes through the standard streams.
#include "support/wholeFiles.h"

#include <fstream>
#include <iterator>

// Reads and writes whole files through binary streams, so no byte is translated on the way; a file
// that does not open puts the iterator at its end at once, and the result is empty.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream bad as well, so this covers both steps.
    return out.good();
}
