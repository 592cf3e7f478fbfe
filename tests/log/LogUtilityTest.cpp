// Tn_Write_Log: one whole timestamped line per call, to the file named by
// RY_LOG_FILE or to standard error, never to standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "LogUtility.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's lines, without a CR before the LF should one be there.
std::vector<std::string> readLines(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// RY_LOG_FILE as the library reads it: on Windows the UTF-16 environment.
void setLogFile(const fs::path &path) {
#if defined(_WIN32)
    _wputenv_s(L"" RY_LOG_FILE_ENV, path.c_str());
#else
    setenv(RY_LOG_FILE_ENV, path.c_str(), 1);
#endif
}

void clearLogFile() {
#if defined(_WIN32)
    _wputenv_s(L"" RY_LOG_FILE_ENV, L"");
#else
    unsetenv(RY_LOG_FILE_ENV);
#endif
}

// A new empty file of this process's own in the temporary folder.
fs::path freshTemporaryFile() {
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"ryl", 0, name) == 0) {
        return {};
    }
    return name;
#else
    char pattern[] = "/tmp/rylogXXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        return {};
    }
    close(fd);
    return pattern;
#endif
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = freshTemporaryFile();
        ASSERT_FALSE(path_.empty());
        setLogFile(path_);
    }
    void TearDown() override {
        clearLogFile();
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    fs::path path_;
};

TEST_F(LogFile, WritesOneFormattedLineWithLevelFunctionAndTime) {
    testing::internal::CaptureStdout();
    EXPECT_GT(Tn_Write_Log(600, "RyRecordObject::OpenRecord",
                           "record info MediaType:%d   videoCoder:%d", 0, 96),
              0);
    Tn_Write_Log(3, "second", "%s", "appended");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const auto lines = readLines(path_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[600\] )"
                   R"(RyRecordObject::OpenRecord: record info MediaType:0   videoCoder:96)")))
        << lines[0];
    EXPECT_NE(lines[1].find("[3] second: appended"), std::string::npos);
    // The same bytes on every system: LF ends each line, no CR before it.
    const std::string bytes = readAll(path_);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "appended\n");
}

// A path with a name outside ASCII (and, on Windows, outside the ANSI code
// page) is opened as it is named.
TEST(LogFileName, ANameOutsideAsciiIsTheFileWritten) {
    const fs::path folder = freshTemporaryFile().concat(".dir");
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path path =
        folder / fs::path(u8"\u0436\u0443\u0440\u043d\u0430\u043b \u65e5\u8a8c.log");
    setLogFile(path);
    EXPECT_GT(Tn_Write_Log(7, "fn", "wide %s", "name"), 0);
    clearLogFile();
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[7] fn: wide name"), std::string::npos);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove(fs::path(folder).replace_extension(), ignored);
}

TEST_F(LogFile, NullTextsDoNotCrash) {
    // A null function name is printed as "?", and a null format still yields a line and a positive
    // result.
    EXPECT_GT(Tn_Write_Log(1, nullptr, nullptr), 0);
    const auto lines = readLines(path_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[1] ?: "), std::string::npos);
}

TEST_F(LogFile, ConcurrentCallersNeverInterleaveLines) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // The thread number is passed both as the level and in the text, so a line mixed
                // from two calls can show up as a mismatch. The padding makes the lines longer,
                // which gives a torn write more chance to show.
                Tn_Write_Log(t, "worker", "thread %d line %d %s", t, i,
                             "padding-padding-padding-padding-padding-padding");
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    const auto lines = readLines(path_);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Thread numbers are matched as one digit, so kThreads must stay at 10 or below.
    const std::regex whole(R"(.* \[(\d)\] worker: thread (\d) line (\d+) padding(-padding){5})");
    std::set<std::string> seen;
    for (const auto &line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        EXPECT_EQ(m[1], m[2]);
        seen.insert(m[2].str() + ":" + m[3].str());
    }
    // 8 threads with 200 lines make 1600. With 1600 lines read and 1600 distinct thread:line
    // pairs, none is lost or written twice.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST(LogStderr, WithoutTheVariableTheLineGoesToStandardError) {
    clearLogFile();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Tn_Write_Log(5, "fn", "value %d", 42);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("[5] fn: value 42\n"), std::string::npos) << err;
}

TEST(LogStderr, AnUnwritableFileFallsBackToStandardError) {
    setLogFile(fs::temp_directory_path() / "nonexistent-dir" / "log.txt");
    testing::internal::CaptureStderr();
    EXPECT_GT(Tn_Write_Log(5, "fn", "kept"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    clearLogFile();
    EXPECT_NE(err.find("fn: kept"), std::string::npos);
}

}  // namespace
