// platform/sdlDesktop.h: what the window backend asks of the desktop around it that SDL does not
// tell. Kept apart because the X headers it needs define names (None, Bool, Status) that clash
// with ours.
#pragma once

struct SDL_Window;

// Whether a window manager that keeps the desktop's conventions runs on the window's X
// display, so that full screen can be asked of it. True on any other kind of desktop (they
// give full screen themselves) and when it cannot be told.
bool desktopHasWindowManager(SDL_Window* window);
