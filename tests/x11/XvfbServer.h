// XvfbServer.h - a private virtual X server for the tests, on a display
// number no other test server had shortly before (numbers are taken in turn
// from a counter the test processes share), and bound to the test process,
// so that it ends with the process even when the test is killed.
#pragma once

#include <sys/types.h>

#include <string>

namespace rytest {

class XvfbServer {
public:
    // Starts `Xvfb -screen 0 <screen>`; name() is empty when it did not start.
    // Without sharedMemory the server offers no MIT-SHM extension.
    explicit XvfbServer(const std::string &screen = "1280x720x24", bool sharedMemory = true);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":N", or empty.
    const std::string &name() const { return name_; }

    // Ends the server and waits for it.
    void stop();

private:
    void start(int number, const std::string &screen, bool sharedMemory);

    pid_t pid_ = -1;
    std::string name_;
};

// Points DISPLAY at another server while it lives; the previous value comes
// back at the end. Only while no other thread of the test runs.
class DisplayOverride {
public:
    explicit DisplayOverride(const std::string &name);
    ~DisplayOverride();
    DisplayOverride(const DisplayOverride &) = delete;
    DisplayOverride &operator=(const DisplayOverride &) = delete;

private:
    bool hadValue_ = false;
    std::string previous_;
};

}  // namespace rytest
