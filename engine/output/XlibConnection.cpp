// Each connection registers an unnamed extension of its own: Xlib offers every
// protocol error to the error hooks of the display's extensions before the
// process-wide handler, so our errors are consumed per connection and the
// host's handler (Xlib's default one ends the process) never sees them. Only
// the fatal I/O error has no per-display hook ahead of the process-wide
// handler; ours is installed once and passes the host's connections on to the
// handler it replaced.
#include "engine/output/XlibConnection.h"

#include "engine/log/EngineLog.h"

#include <X11/Xlib-xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

// Declares the extension hooks; its min and max macros would break the
// standard library.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace viz {

struct XlibConnection::State {
    static constexpr uint32_t kNoCompletion = 0xffffffffu;

    std::atomic<int> firstError{0};
    std::atomic<bool> broken{false};
    bool watchesCompletions = false;  // used on the output's thread only
    // The 16-bit sequence number of the last MIT-SHM completion seen.
    std::atomic<uint32_t> lastCompletion{kNoCompletion};
};

namespace {

using State = XlibConnection::State;

// Frees the state when Xlib frees the display's extension data (in
// XCloseDisplay); marks our connections in the display's extension list.
int freeState(XExtData *data) {
    delete reinterpret_cast<State *>(data->private_data);
    data->private_data = nullptr;
    return 0;
}

State *findState(Display *display) {
    XEDataObject object;
    object.display = display;
    XExtData **head = XEHeadOfExtensionList(object);
    for (XExtData *data = head != nullptr ? *head : nullptr; data != nullptr; data = data->next) {
        if (data->free_private == freeState) {
            return reinterpret_cast<State *>(data->private_data);
        }
    }
    return nullptr;
}

void noteError(Display *display, const xError *error) {
    if (State *state = findState(display)) {
        int none = 0;
        state->firstError.compare_exchange_strong(none, error->errorCode);
        engineLog(kLogWarning, "XlibConnection", "X error %d on request %d.%d (resource 0x%lx)",
                  static_cast<int>(error->errorCode), static_cast<int>(error->majorCode),
                  static_cast<int>(error->minorCode),
                  static_cast<unsigned long>(error->resourceID));
    }
}

int consumeError(Display *display, xError *error, XExtCodes *, int *result) {
    noteError(display, error);
    *result = 0;
    return 1;  // handled: no other handler sees it
}

// Xlib offers the extension hooks only errors met while waiting for a reply;
// one read with the events (of a request not waited for) comes here first.
Bool consumeErrorEvent(Display *display, XErrorEvent *, xError *error) {
    noteError(display, error);
    return False;  // no handler sees it
}

// Called by Xlib, holding the display's lock, as it reads the event.
Bool noteShmCompletion(Display *display, XEvent *, xEvent *wire) {
    if (State *state = findState(display)) {
        state->lastCompletion.store(wire->u.u.sequenceNumber);
    }
    return False;  // nothing for the event queue
}

// Written once, inside std::call_once, before any connection of ours exists.
XIOErrorHandler hostIoErrorHandler = nullptr;

int onIoError(Display *display) {
    if (State *state = findState(display)) {
        if (!state->broken.exchange(true)) {
            engineLog(kLogWarning, "XlibConnection", "the connection to the X server was lost");
        }
        return 0;  // then the connection's exit handler runs, which returns too
    }
    if (hostIoErrorHandler != nullptr) {
        return hostIoErrorHandler(display);
    }
    std::exit(1);  // what Xlib does without a handler
}

// Xlib calls this where it would end the process, holding the display's
// user lock (XLockDisplay) and having dropped its internal lock, which the
// Xlib function that met the error drops again on its way out. Hand both back
// as that function expects them, so that the dead connection stays usable
// (every call returns at once) from any thread, XCloseDisplay included.
void keepRunning(Display *display, void *) {
    XUnlockDisplay(display);
    LockDisplay(display);
}

void initXlibOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        hostIoErrorHandler = XSetIOErrorHandler(onIoError);
    });
}

// X servers (measured on Xvfb) now and then hang up on a connection that
// arrives while other clients are going, before answering its setup: ports
// closed and opened together would fail at random. A few attempts spread
// over a tenth of a second ride that out; without a server each attempt
// fails at once.
Display *openDisplay() {
    constexpr std::chrono::milliseconds kPauses[] = {
        std::chrono::milliseconds(5), std::chrono::milliseconds(20), std::chrono::milliseconds(75)};
    Display *display = XOpenDisplay(nullptr);
    for (const auto pause : kPauses) {
        if (display != nullptr) {
            break;
        }
        std::this_thread::sleep_for(pause);
        display = XOpenDisplay(nullptr);
    }
    return display;
}

}  // namespace

std::unique_ptr<XlibConnection> XlibConnection::open() {
    initXlibOnce();
    Display *display = openDisplay();
    if (display == nullptr) {
        return nullptr;
    }
    XExtCodes *codes = XAddExtension(display);
    auto *data = static_cast<XExtData *>(std::calloc(1, sizeof(XExtData)));
    auto *state = new (std::nothrow) State;
    if (codes == nullptr || data == nullptr || state == nullptr) {
        std::free(data);
        delete state;
        XCloseDisplay(display);
        return nullptr;
    }
    data->number = codes->extension;
    data->free_private = freeState;
    data->private_data = reinterpret_cast<XPointer>(state);
    XEDataObject object;
    object.display = display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
    XESetError(display, codes->extension, consumeError);
    for (int code = 1; code < 256; ++code) {
        XESetWireToError(display, code, consumeErrorEvent);
    }
    XSetIOErrorExitHandler(display, keepRunning, nullptr);
    return std::unique_ptr<XlibConnection>(new XlibConnection(display, state));
}

XlibConnection::~XlibConnection() { XCloseDisplay(display_); }

int XlibConnection::sync() {
    XSync(display_, False);
    return takeError();
}

void XlibConnection::settle() { XSync(display_, False); }

void XlibConnection::watchShmCompletions(int completionEvent) {
    if (!state_->watchesCompletions) {
        state_->watchesCompletions = true;
        XESetWireToEvent(display_, completionEvent, noteShmCompletion);
    }
}

void XlibConnection::expectShmCompletion() { state_->lastCompletion.store(State::kNoCompletion); }

bool XlibConnection::shmCompleted(unsigned sequence) {
    XEventsQueued(display_, QueuedAfterReading);
    return state_->lastCompletion.load() == (sequence & 0xffffu);
}

int XlibConnection::takeError() { return state_->firstError.exchange(0); }

bool XlibConnection::broken() const {
    // The XCB side sees a lost server first when only it was talking.
    return state_->broken.load() || xcb_connection_has_error(XGetXCBConnection(display_)) != 0;
}

}  // namespace viz
