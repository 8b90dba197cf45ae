// tests/support/scratchDir.cpp: the tests' temporary directories.
#include "support/scratchDir.h"

#include <cstdlib>
#include <iterator>
#include <gtest/gtest.h>

// Makes a uniquely named directory, optionally steps into it, and on destruction steps back out
// before deleting it; an empty root_ marks one that was never made.
ScratchDir::ScratchDir(Current current) {
    std::error_code failed;
    std::string pattern = (std::filesystem::temp_directory_path(failed) / "tandrelXXXXXX").string();
    if (failed) pattern = "/tmp/tandrelXXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern then holds the real path.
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
    // Leaving first keeps the process from standing in a directory that is being deleted.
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
    // A directory that cannot be opened gives the end iterator, so the count is 0.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(root_, failed),
                                             std::filesystem::directory_iterator{}));
}
