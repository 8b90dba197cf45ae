// shell/main.cpp: the program's entry. Everything it does lives in the shell module, so the
// tests can run the same entry without a process of its own; `tandrel test` is the test runner,
// which starts the emulator as processes of its own.
#include <cstring>

#include "runner/runner.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "test") == 0) return runnerMain(argc - 1, argv + 1);
    return tandrelMain(argc, argv);
}
