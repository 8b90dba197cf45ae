// ui/monitor.cpp: the debugger monitor, in its least form until it is built: it returns at once.
#include "ui/ui.h"

void runMonitor() {}
