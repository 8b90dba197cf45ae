// tests/shell/shellTestDir.h: a fresh directory to run a shell test in, since the shell looks
// for its ROM files and writes its settings in the current directory. Removed afterwards.
#pragma once
#include <string>
#include <vector>

#include "support/scratchDir.h"

struct ShellTestDir : ScratchDir {
    ShellTestDir() : ScratchDir(Current::Enter) {}
};

// argv for the shell's reader, program name first.
class ShellArgs {
public:
    explicit ShellArgs(std::vector<std::string> args) : strings_(std::move(args)) {
        strings_.insert(strings_.begin(), "tandrel");
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};
