// tests/shell/shellTestDir.h: a fresh directory to run a shell test in, since the shell looks
// for its ROM files and writes its settings in the current directory. Removed afterwards.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ShellTestDir {
public:
    ShellTestDir() {
        char pattern[] = "/tmp/tandrelShellXXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
        previous_ = std::filesystem::current_path();
        if (!path_.empty()) std::filesystem::current_path(path_);
    }
    ~ShellTestDir() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ShellTestDir(const ShellTestDir&) = delete;
    ShellTestDir& operator=(const ShellTestDir&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::FILE* f = std::fopen(file(name).c_str(), "wb");
        if (f == nullptr) return;
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string read(const std::string& name) const {
        std::string text;
        std::FILE* f = std::fopen(file(name).c_str(), "rb");
        if (f == nullptr) return text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
        std::fclose(f);
        return text;
    }

private:
    std::string path_;
    std::filesystem::path previous_;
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
