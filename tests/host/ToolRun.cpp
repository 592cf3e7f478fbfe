/*
 * Starts the ryplay tool as a child process, gathers what it wrote, and makes and checks media
 * files for tests. The constructor creates a temporary folder and spawns the tool with its output
 * going to files there, so no pipe has to be drained while it runs. Wait reaps the child, reads
 * those files and removes the folder; the pid and the folder path are the state that tells it what
 * is left to do. The remaining functions parse the collected text, generate streams through the
 * ffmpeg command and recognise PNG files.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char **environ;

namespace hosttest {

namespace {

std::string ReadAll(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts argv with stdout and stderr to files; returns the child's id or -1.
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
            const std::filesystem::path &outFile, const std::filesystem::path &errFile) {
    // These arrays borrow the strings' buffers, so both vectors must stay unchanged until the
    // spawn call returns. Each needs a closing null pointer.
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    for (const auto &entry : environment)
        env.push_back(const_cast<char *>(entry.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::vector<std::string> Environment(const std::map<std::string, std::string> &overrides) {
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // An inherited entry that is overridden is left out, so the child sees one value: with
        // {"A", "2"}, "A=1" is skipped and "A=2" appended below.
        if (!overrides.count(name))
            env.push_back(text);
    }
    for (const auto &[name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string> &args,
                         const std::map<std::string, std::string> &environment) {
    // mkdtemp replaces the X characters in place, hence a writable array. On failure folder_ stays
    // empty, nothing is spawned and Wait reports status -1.
    char pattern[] = "/tmp/ryplay-run-XXXXXX";
    if (const char *dir = mkdtemp(pattern))
        folder_ = dir;
    if (folder_.empty())
        return;
    std::vector<std::string> argv = {RYPLAY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = Spawn(argv, Environment(environment), folder_ / "out", folder_ / "err");
}

ToolProcess::~ToolProcess() { Wait(); }

void ToolProcess::Signal(int number) {
    // Without this check, kill(-1, ...) would signal every process the user may signal.
    if (pid_ > 0)
        kill(pid_, number);
}

ToolResult ToolProcess::Wait() {
    ToolResult result;
    if (pid_ > 0) {
        int status = 0;
        pid_t waited = -1;
        do {
            waited = waitpid(pid_, &status, 0);
        } while (waited < 0 && errno == EINTR);
        // Once reaped, the id may be reused by the system, so it is forgotten; this also makes a
        // second Wait, such as the destructor's, skip the child.
        pid_ = -1;
        // An exit code of 3 gives 3; death by a signal gives -1.
        result.status = waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (!folder_.empty()) {
        result.out = ReadAll(folder_ / "out");
        result.err = ReadAll(folder_ / "err");
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters because the
        // destructor comes through here.
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
    return result;
}

ToolResult RunRyplay(const std::vector<std::string> &args,
                     const std::map<std::string, std::string> &environment) {
    return ToolProcess(args, environment).Wait();
}

std::optional<Summary> ParseSummary(const std::string &err) {
    const std::string mark = "ryplay: summary: ";
    // Searches from the end, so the last summary counts if there are several.
    const size_t at = err.rfind(mark);
    if (at == std::string::npos)
        return std::nullopt;
    Summary summary;
    unsigned long long fed = 0, shown = 0, dropped = 0;
    if (std::sscanf(err.c_str() + at + mark.size(),
                    "frames fed %llu, pictures shown %llu, frames dropped %llu", &fed, &shown,
                    &dropped) != 3)
        return std::nullopt;
    summary.fed = fed;
    summary.shown = shown;
    summary.dropped = dropped;
    return summary;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::filesystem::path MediaFolder::Encode(const std::string &name, const std::string &encoderArgs,
                                          int seconds) {
    const std::filesystem::path file = path_ / name;
    // Reuse goes by name alone: different encoder arguments or lengths need a different name.
    if (std::filesystem::exists(file))
        return file;
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t " +
        std::to_string(seconds) + " -pix_fmt yuv420p " + encoderArgs + " '" + file.string() +
        "' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file))
        return {};
    return file;
}

bool IsPng(const std::filesystem::path &file) {
    const std::string bytes = ReadAll(file);
    // The size must exceed 8, so a bare signature does not pass.
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

}  // namespace hosttest
