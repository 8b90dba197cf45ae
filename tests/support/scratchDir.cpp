// tests/support/scratchDir.cpp: the tests' temporary directories and whole-file helpers.
#include "support/scratchDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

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
    return out.good();
}

ScratchDir::ScratchDir(Current current) {
    std::error_code failed;
    std::string pattern = (std::filesystem::temp_directory_path(failed) / "tandrelXXXXXX").string();
    if (failed) pattern = "/tmp/tandrelXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory from " << pattern;
        return;
    }
    root_ = pattern;
    if (current == Current::Enter) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
}

ScratchDir::~ScratchDir() {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = file(name);
    EXPECT_TRUE(writeFile(path, bytes)) << "cannot write " << path;
    return path;
}

size_t ScratchDir::entryCount() const {
    std::error_code failed;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root_, failed),
                                             std::filesystem::directory_iterator{}));
}
