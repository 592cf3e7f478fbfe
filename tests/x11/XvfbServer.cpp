#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace rytest {
namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kAttempts = 20;

// Display numbers are handed out in turn from a counter that every test
// process shares, so that a number a stopped server had is not taken by
// another test's server soon after: a test that looks at a server it
// stopped must find nothing there, not a stranger.
constexpr int kFirstNumber = 1000;
constexpr int kLastNumber = 29999;
constexpr const char *kCounterPath = "/tmp/rytest-xvfb-display-counter";

int nextDisplayNumber() {
    static int fallback = kFirstNumber + static_cast<int>(getpid() % 1000) * 16;
    const int fd = open(kCounterPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fallback++;
    }
    flock(fd, LOCK_EX);
    char text[16] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    int number = got > 0 ? std::atoi(text) : 0;
    if (number < kFirstNumber || number > kLastNumber) {
        number = kFirstNumber;
    }
    const std::string next = std::to_string(number + 1) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, next.data(), next.size(), 0) < 0) {
        number = fallback++;
    }
    flock(fd, LOCK_UN);
    close(fd);
    return number;
}

}  // namespace

XvfbServer::XvfbServer(const std::string &screen, bool sharedMemory) {
    for (int attempt = 0; attempt < kAttempts && name_.empty(); ++attempt) {
        start(nextDisplayNumber(), screen, sharedMemory);
    }
}

void XvfbServer::start(int number, const std::string &screen, bool sharedMemory) {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Everything the child needs is made before fork: after it only
    // async-signal-safe calls are allowed.
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",       ":" + std::to_string(number),
                                     "-displayfd", displayFd,
                                     "-screen",    "0",
                                     screen,       "-nolisten",
                                     "tcp"};
    if (!sharedMemory) {
        args.insert(args.end(), {"-extension", "MIT-SHM"});
    }
    std::vector<char *> argv;
    for (auto &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }

    // The server writes its display number and a newline once it accepts
    // connections; one whose number is taken ends without a word.
    std::string written;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{fds[0], POLLIN, 0};
        if (poll(&readable, 1, 200) <= 0) {
            continue;
        }
        char c = 0;
        const ssize_t got = read(fds[0], &c, 1);
        if (got <= 0 || c == '\n') {
            break;
        }
        written += c;
    }
    close(fds[0]);
    if (written != std::to_string(number)) {
        stop();
        return;
    }
    name_ = ":" + written;
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop() {
    name_.clear();
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

DisplayOverride::DisplayOverride(const std::string &name) {
    if (const char *value = std::getenv("DISPLAY")) {
        hadValue_ = true;
        previous_ = value;
    }
    setenv("DISPLAY", name.c_str(), 1);
}

DisplayOverride::~DisplayOverride() {
    if (hadValue_) {
        setenv("DISPLAY", previous_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace rytest
