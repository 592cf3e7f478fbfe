// XlibConnection.h - one private connection to the X server named by
// DISPLAY, whose errors never reach the process's X error handlers: protocol
// errors are collected per connection and read back after a sync, and a
// broken connection marks itself broken instead of ending the process.
// One connection per output keeps ports independent of each other's threads.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace viz {

class XlibConnection {
public:
    // Opens the connection; null when no display can be reached.
    static std::unique_ptr<XlibConnection> open();

    ~XlibConnection();
    XlibConnection(const XlibConnection &) = delete;
    XlibConnection &operator=(const XlibConnection &) = delete;

    Display *display() const { return display_; }

    // Waits until the server has handled every request sent so far and
    // returns the first X error code raised since the last call (0 none).
    int sync();

    // The first X error code raised since the last sync or takeError, without
    // a round trip, and forgets it.
    int takeError();

    // True once the connection to the server is lost; every later Xlib call
    // on it returns at once.
    bool broken() const;

    // MIT-SHM puts sent with send_event: the server's completion event (of
    // type `completionEvent`) says it has read the segment, with no round
    // trip. Starts watching for it; once per connection.
    void watchShmCompletions(int completionEvent);
    // Forgets the completions seen so far; called as a put goes out.
    void expectShmCompletion();
    // Reads what the server has sent without waiting; true when the put of
    // request `sequence` is complete.
    bool shmCompleted(unsigned sequence);
    // Waits until the server has handled every request sent so far; its
    // errors stay for takeError.
    void settle();

    struct State;

private:
    XlibConnection(Display *display, State *state) : display_(display), state_(state) {}

    Display *display_;
    State *state_;  // owned by the display's extension data
};

}  // namespace viz
