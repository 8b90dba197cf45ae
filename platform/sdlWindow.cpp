// platform/sdlWindow.cpp: the window backend on SDL2 (being built).
#include "platform/platformInternal.h"

const PlatformBackend* openWindowBackend() { return nullptr; }
