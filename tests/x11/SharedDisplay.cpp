/*
 * Starts an Xvfb server before the first test, points DISPLAY at it and stops it after the last
 * one.
 */
#include "SharedDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

#include "XvfbServer.h"

namespace rytest {
namespace {

// Atomic because Xlib calls the handler on whichever thread meets the error.
std::atomic<int> errorCount{0};

int countError(Display *, XErrorEvent *) {
    errorCount.fetch_add(1);
    return 0;
}

class SharedDisplay final : public testing::Environment {
public:
    void SetUp() override {
        server_ = std::make_unique<XvfbServer>();
        // A fatal failure here makes GoogleTest skip the tests.
        ASSERT_FALSE(server_->name().empty())
            << "Xvfb did not start (is the xvfb package installed?)";
        setenv("DISPLAY", server_->name().c_str(), 1);
        XSetErrorHandler(countError);
    }

    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<XvfbServer> server_;
};

}  // namespace

int processXErrors() { return errorCount.load(); }

bool useSharedDisplay() {
    // GoogleTest takes ownership of the environment and deletes it.
    testing::AddGlobalTestEnvironment(new SharedDisplay);
    return true;
}

}  // namespace rytest
