// The service's log file: cut at its limit into FILE.1, every line whole
// and in order, and a file it cannot open refused at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "service_log.hpp"
#include "tool_support.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using serve::log_event;

std::vector<std::string> lines_of(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ServiceLog : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("velk-serve-log-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    void TearDown() override
    {
        serve::log_to_stderr();
        fs::remove_all(folder_);
    }

    fs::path folder_;
};

TEST_F(ServiceLog, IsCutAtItsLimitIntoFileDotOne)
{
    const fs::path log = folder_ / "serve.log";
    constexpr std::uintmax_t kLimit = 1000;
    serve::log_to_file(log.u8string(), kLimit);
    for (int index = 0; index < 60; ++index) {
        log_event("read: status 144 (success) in " + std::to_string(index) + " ms");
        EXPECT_LE(fs::file_size(log), kLimit);
    }
    serve::log_to_stderr();

    // The newest lines are in FILE, the ones before them in FILE.1, and
    // nothing older than that is kept.
    std::vector<std::string> older = lines_of(folder_ / "serve.log.1");
    const std::vector<std::string> newer = lines_of(log);
    ASSERT_FALSE(older.empty());
    EXPECT_LE(fs::file_size(folder_ / "serve.log.1"), kLimit);
    older.insert(older.end(), newer.begin(), newer.end());
    const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ velk-serve: read: status 144 \(success\) in (\d+) ms)");
    int expected = 60 - static_cast<int>(older.size());
    EXPECT_GT(expected, 0) << "the oldest lines are gone";
    for (const std::string &text : older) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        EXPECT_EQ(std::stoi(match[1]), expected++);
    }
    EXPECT_FALSE(fs::exists(folder_ / "serve.log.1.1"));
}

TEST_F(ServiceLog, AppendsToAnExistingFileAndKeepsEachEventOnOneLine)
{
    const fs::path log = folder_ / "serve.log";
    std::ofstream(log, std::ios::binary) << "earlier line\n";
    serve::log_to_file(log.u8string());
    log_event("one\nevent\r\nonly");
    serve::log_to_stderr();
    const std::vector<std::string> lines = lines_of(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier line");
    EXPECT_NE(lines[1].find("velk-serve: one event  only"), std::string::npos) << lines[1];
}

TEST_F(ServiceLog, AFileThatCannotBeOpenedIsAUsageError)
{
    const fs::path log = folder_ / "no-such-folder" / "serve.log";
    try {
        serve::log_to_file(log.u8string());
        FAIL() << "opened " << log;
    } catch (const tools::ToolFailure &failure) {
        EXPECT_EQ(failure.exit_code(), tools::kExitUsage);
        EXPECT_NE(std::string(failure.what()).find(log.u8string()), std::string::npos);
    }
}

} // namespace
} // namespace velk::test
