// Tn_Write_Log: one whole timestamped line per call, to the file named by
// RY_LOG_FILE or to standard error, never to standard output.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LogUtility.h"

namespace {

// A file that can't be opened gives an empty list, so the line counts asserted by the tests fail
// rather than the reading.
std::vector<std::string> readLines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives each test its own empty log file and points the environment variable at it, so the tests
// can assert exact line counts.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/rylogXXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        // mkstemp is used for its unique name; the logger opens the file by path, so this
        // descriptor is not needed.
        close(fd);
        path_ = pattern;
        setenv(RY_LOG_FILE_ENV, path_.c_str(), 1);
    }
    void TearDown() override {
        // The variable belongs to the whole process: left set, it would send later tests' lines to
        // a file that is removed here.
        unsetenv(RY_LOG_FILE_ENV);
        std::remove(path_.c_str());
    }
    std::string path_;
};

TEST_F(LogFile, WritesOneFormattedLineWithLevelFunctionAndTime) {
    testing::internal::CaptureStdout();
    EXPECT_GT(Tn_Write_Log(600, "RyRecordObject::OpenRecord",
                           "record info MediaType:%d   videoCoder:%d", 0, 96),
              0);
    // The second call shows that a line is added after the first instead of replacing it.
    Tn_Write_Log(3, "second", "%s", "appended");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const auto lines = readLines(path_);
    ASSERT_EQ(lines.size(), 2u);
    // regex_match must cover the whole line, so extra text before the date or after the 96 fails
    // the test. Level 600 shows that the number is printed as given.
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[600\] )"
                   R"(RyRecordObject::OpenRecord: record info MediaType:0   videoCoder:96)")))
        << lines[0];
    EXPECT_NE(lines[1].find("[3] second: appended"), std::string::npos);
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
    unsetenv(RY_LOG_FILE_ENV);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Tn_Write_Log(5, "fn", "value %d", 42);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The newline is part of the expected text, so the line must be complete.
    EXPECT_NE(err.find("[5] fn: value 42\n"), std::string::npos) << err;
}

TEST(LogStderr, AnUnwritableFileFallsBackToStandardError) {
    // The folder doesn't exist, so opening the log file fails; the call must still return a
    // positive result and deliver the text.
    setenv(RY_LOG_FILE_ENV, "/nonexistent-dir/log.txt", 1);
    testing::internal::CaptureStderr();
    EXPECT_GT(Tn_Write_Log(5, "fn", "kept"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv(RY_LOG_FILE_ENV);
    EXPECT_NE(err.find("fn: kept"), std::string::npos);
}

}  // namespace
