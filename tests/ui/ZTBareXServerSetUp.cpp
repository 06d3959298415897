// Under a bare X server (the test runs' Xvfb) no window manager has created the WM_STATE atom and
// its kin. The framework looks these atoms up only if they exist, then reads and writes window
// properties named by atom 0 (when a window moves, for instance), which the server rejects with
// an error that ends the process. Creating the atoms before the framework connects, as a window
// manager would, avoids that.
//
// The framework also installs an X error handler only in a standalone application. In a test
// program the library's default handler stays, and it ends the process on any error, such as the
// one the server sends when a window of another test program closes while the framework walks the
// window tree. The handler installed here ignores errors, as the framework's own does.
//
// Runs before main(), which starts the framework; does nothing without a display.
#include <dlfcn.h>

#include <initializer_list>

// The connection stays open for the life of the process: an X server that loses its last client
// resets and forgets its atoms. Held where leak checkers see that it is still in use.
extern void* ztBareXServerConnection;
void* ztBareXServerConnection = nullptr;

namespace
{
int ignoreXError (void*, void*)
{
    return 0;
}

struct BareXServerSetUp
{
    BareXServerSetUp()
    {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            setHandler (&ignoreXError);
        if (open == nullptr || intern == nullptr)
            return;
        ztBareXServerConnection = open (nullptr);
        if (auto* display = ztBareXServerConnection)
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                intern (display, name, 0);
    }
};

const BareXServerSetUp bareXServerSetUp;
} // namespace
