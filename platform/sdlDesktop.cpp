// platform/sdlDesktop.cpp: asks the X server whether a window manager runs. Xlib's functions
// are taken from the library SDL has already loaded, so the build needs no X library of its own.
#include "platform/sdlDesktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

bool desktopHasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_FALSE || info.subsystem != SDL_SYSWM_X11) return true;
    void* library = SDL_LoadObject("libX11.so.6");
    if (library == nullptr) return true;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using RootWindowOf = Window (*)(Display*);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto internAtom = reinterpret_cast<InternAtom>(SDL_LoadFunction(library, "XInternAtom"));
    const auto rootWindow = reinterpret_cast<RootWindowOf>(SDL_LoadFunction(library, "XDefaultRootWindow"));
    const auto getProperty = reinterpret_cast<GetProperty>(SDL_LoadFunction(library, "XGetWindowProperty"));
    const auto release = reinterpret_cast<Free>(SDL_LoadFunction(library, "XFree"));
    bool running = true;
    if (internAtom != nullptr && rootWindow != nullptr && getProperty != nullptr && release != nullptr) {
        // A window manager of today's desktops names its own window in this property of the root.
        Display* display = info.info.x11.display;
        const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        running = check != 0 &&
                  getProperty(display, rootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                              &remaining, &data) == Success &&
                  type == XA_WINDOW && count == 1;
        if (data != nullptr) release(data);
    }
    SDL_UnloadObject(library);
    return running;
#else
    (void)window;
    return true;
#endif
}
