// tests/support/scratchDir.h: a fresh temporary directory for a test's files, removed with
// everything in it when the test is done.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include "support/wholeFiles.h"

// Made with mkdtemp under the system's temporary directory, so tests running side by side
// never meet. With Current::Enter it is also the working directory until it goes (the shell
// and the menus look for their files there), and the old one comes back first.
class ScratchDir {
public:
    enum class Current : uint8_t { Keep, Enter };
    explicit ScratchDir(Current current = Current::Keep);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !root_.empty(); }
    const std::string& root() const { return root_; }
    std::string file(const std::string& name) const { return root_ + "/" + name; }
    // Writes file(name) and hands back its path; a write that fails is a test failure.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read(const std::string& name) const { return readFile(file(name)); }
    std::string readText(const std::string& name) const { return readTextFile(file(name)); }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // Names in the directory, so a test can tell that no stray or half-written file was left.
    size_t entryCount() const;

private:
    std::string root_;
    std::filesystem::path previous_;
};
