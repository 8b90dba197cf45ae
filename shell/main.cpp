// shell/main.cpp: the program's entry. Everything it does lives in the shell module, so the
// tests can run the same entry without a process of its own.
#include "shell/shell.h"

int main(int argc, char** argv) {
    return tandrelMain(argc, argv);
}
