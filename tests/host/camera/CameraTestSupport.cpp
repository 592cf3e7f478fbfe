#include "CameraTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace cameratest {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Environment(const std::map<std::string, std::string> &overrides) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!overrides.count(text.substr(0, text.find('='))))
            env.push_back(text);
    }
    for (const auto &[name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

}  // namespace

Process::Process(const std::vector<std::string> &argv,
                 const std::map<std::string, std::string> &environment,
                 const std::filesystem::path &out, const std::filesystem::path &err) {
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> envText = Environment(environment);
    std::vector<char *> env;
    for (const auto &entry : envText)
        env.push_back(const_cast<char *>(entry.c_str()));
    env.push_back(nullptr);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = outFd >= 0 && errFd >= 0 && nullFd >= 0 ? fork() : -1;
    if (pid == 0) {
        // Only async-signal-safe calls here. Dies with the test process.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        setpgid(0, 0);
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    pid_ = pid;
    for (int fd : {outFd, errFd, nullFd}) {
        if (fd >= 0)
            close(fd);
    }
}

Process::~Process() { Kill(); }

void Process::Signal(int signal) const {
    if (pid_ > 0)
        kill(pid_, signal);
}

void Process::Kill() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

int Process::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return -1;
    const auto until = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (done < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        if (Clock::now() > until) {
            Kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Folder::Folder() {
    char pattern[] = "/tmp/ryplay-camera-XXXXXX";
    if (const char *dir = mkdtemp(pattern))
        path_ = dir;
}

Folder::~Folder() {
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string ReadAll(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CameraServer::CameraServer(const Setup &setup) {
    std::vector<std::string> argv = {RY_SYSTEM_PYTHON, RY_CAMERA_SERVER, "--port",
                                     std::to_string(setup.port)};
    for (const auto &[name, file] : setup.media) {
        argv.push_back("--media");
        argv.push_back(name + "=" + file.string());
    }
    if (!setup.user.empty()) {
        argv.push_back("--user");
        argv.push_back(setup.user);
    }
    if (setup.dropPercent > 0) {
        argv.push_back("--drop");
        argv.push_back(std::to_string(setup.dropPercent));
    }
    process_ = std::make_unique<Process>(argv, std::map<std::string, std::string>{},
                                         folder_.path() / "out", folder_.path() / "err");
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (process_->Started() && Clock::now() < until) {
        const std::string out = Output();
        int port = 0;
        if (const size_t at = out.find("port ");
            at != std::string::npos && std::sscanf(out.c_str() + at, "port %d", &port) == 1 &&
            out.find('\n', at) != std::string::npos) {
            port_ = port;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "the test camera did not start: %s\n",
                 ReadAll(folder_.path() / "err").c_str());
}

CameraServer::~CameraServer() { Kill(); }

std::string CameraServer::Url(const std::string &path, const std::string &credentials) const {
    return "rtsp://" + (credentials.empty() ? "" : credentials + "@") +
           "127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void CameraServer::Pause() const { process_->Signal(SIGSTOP); }
void CameraServer::Resume() const { process_->Signal(SIGCONT); }
void CameraServer::Kill() {
    if (process_)
        process_->Kill();
}

std::string CameraServer::Output() const { return ReadAll(folder_.path() / "out"); }

RyplayRun::RyplayRun(const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &env)
    : started_(Clock::now()) {
    std::vector<std::string> argv = {RYPLAY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    process_ = std::make_unique<Process>(argv, env, folder_.path() / "out", folder_.path() / "err");
}

RunResult RyplayRun::Wait(std::chrono::milliseconds timeout) {
    RunResult result;
    result.status = process_->Wait(timeout);
    result.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    result.out = ReadAll(folder_.path() / "out");
    result.err = ReadAll(folder_.path() / "err");
    return result;
}

bool RyplayRun::WaitForLine(const std::string &text, std::chrono::milliseconds timeout) const {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (ReadAll(folder_.path() / "err").find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

RunResult RunRyplay(const std::vector<std::string> &args,
                    const std::map<std::string, std::string> &env,
                    std::chrono::milliseconds timeout) {
    RyplayRun run(args, env);
    return run.Wait(timeout);
}

std::filesystem::path Media(const std::string &name, const std::string &arguments, int seconds) {
    static Folder folder;
    const std::filesystem::path file = folder.path() / name;
    if (std::filesystem::exists(file))
        return file;
    const std::filesystem::path part = folder.path() / ("part-" + name);
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=8000 -t " +
        std::to_string(seconds) + " -pix_fmt yuv420p " + arguments + " -f matroska '" +
        part.string() + "' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::filesystem::rename(part, file);
    return file;
}

Pictures PictureLog(const std::filesystem::path &file) {
    Pictures pictures;
    std::istringstream in(ReadAll(file));
    uint32_t position = 0;
    std::string hash;
    while (in >> position >> hash)
        pictures.emplace_back(position, hash);
    return pictures;
}

std::optional<Latency> ParseLatency(const std::string &err) {
    const size_t at = err.rfind("picture shown: ");
    if (at == std::string::npos)
        return std::nullopt;
    Latency latency;
    if (std::sscanf(
            err.c_str() + at,
            "picture shown: %zu pictures, min %lf ms, median %lf ms, p99 %lf ms, max %lf ms",
            &latency.count, &latency.minMs, &latency.medianMs, &latency.p99Ms, &latency.maxMs) != 5)
        return std::nullopt;
    return latency;
}

}  // namespace cameratest
