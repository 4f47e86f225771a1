// The audit log keeps only what it should: a day's entries per file, the
// earlier days' files beside it until their retention is over, a day's
// file moved aside when it would pass its size, the files' modes kept. The
// clock is the test's, never the machine's.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "audit_log.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using serve::AuditEntry;
using serve::AuditLog;
using std::chrono::system_clock;

// 2026-03-01T10:00:00Z and the days after it.
system_clock::time_point day(int offset, int hour = 10)
{
    const std::int64_t start = *serve::civil_day_of("2026-03-01");
    return system_clock::time_point(std::chrono::seconds((start + offset) * 86400 + hour * 3600));
}

std::vector<std::string> audit_lines(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class AuditLogFiles : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("velk-audit-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = folder_ / "audit.jsonl";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::unique_ptr<AuditLog> open(std::int64_t retention, std::uintmax_t limit = 1 << 20)
    {
        return std::make_unique<AuditLog>(path_.u8string(), retention, limit,
                                          [this] { return now_; });
    }

    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().u8string());
        return names;
    }

    static AuditEntry entry(const char *outcome)
    {
        return {std::nullopt, {"name"}, false, {}, 200, outcome, std::nullopt};
    }

    fs::path folder_;
    fs::path path_;
    system_clock::time_point now_ = day(0);
};

TEST_F(AuditLogFiles, EachDayHasItsFileAndTheFileHoldsOnlyToday)
{
    auto log = open(90);
    log->record(entry("read"));
    now_ = day(0, 23);
    log->record(entry("no_card"));
    now_ = day(1, 0);
    log->record(entry("read"));
    EXPECT_EQ(files(), (std::set<std::string>{"audit.jsonl", "audit.jsonl.2026-03-01"}));
    const std::vector<std::string> earlier = audit_lines(folder_ / "audit.jsonl.2026-03-01");
    ASSERT_EQ(earlier.size(), 2U);
    EXPECT_EQ(earlier[0].rfind(R"({"time":"2026-03-01T10:00:00Z",)", 0), 0U) << earlier[0];
    EXPECT_EQ(earlier[1].rfind(R"({"time":"2026-03-01T23:00:00Z",)", 0), 0U) << earlier[1];
    const std::vector<std::string> today = audit_lines(path_);
    ASSERT_EQ(today.size(), 1U);
    EXPECT_EQ(today[0].rfind(R"({"time":"2026-03-02T00:00:00Z",)", 0), 0U) << today[0];
}

TEST_F(AuditLogFiles, DaysPastTheRetentionAreRemovedAndNothingElse)
{
    // Files of earlier days, and others of the folder that only look alike.
    for (const char *name :
         {"audit.jsonl.2026-02-20", "audit.jsonl.2026-02-26", "audit.jsonl.2026-02-26.2",
          "audit.jsonl.2026-02-27", "audit.jsonl.2026-02-01.bak", "audit.jsonl.2026-02-30",
          "other.jsonl.2026-02-01", "audit.jsonl.old"})
        std::ofstream(folder_ / name) << "{}\n";
    auto log = open(3);
    // On 2026-03-01 at 10:00 with 3 days: every entry of 02-25 and before
    // is older; 02-26 had entries after 10:00.
    EXPECT_EQ(files(), (std::set<std::string>{
                           "audit.jsonl", "audit.jsonl.2026-02-26", "audit.jsonl.2026-02-26.2",
                           "audit.jsonl.2026-02-27", "audit.jsonl.2026-02-01.bak",
                           "audit.jsonl.2026-02-30", "other.jsonl.2026-02-01", "audit.jsonl.old"}));
    log->record(entry("read"));
    // A service that reads nothing for days still lets its old days go.
    now_ = day(3);
    log->tidy();
    EXPECT_EQ(files().count("audit.jsonl.2026-02-27"), 0U);
    EXPECT_EQ(files().count("audit.jsonl.2026-02-26.2"), 0U);
    EXPECT_EQ(files().count("audit.jsonl.2026-03-01"), 1U); // moved aside, within 3 days
    now_ = day(5);
    log->tidy();
    EXPECT_EQ(files().count("audit.jsonl.2026-03-01"), 0U);
    EXPECT_EQ(files().count("audit.jsonl"), 1U);
}

TEST_F(AuditLogFiles, AFileOfAnEarlierDayIsMovedAsideAtTheStart)
{
    std::ofstream(path_) << R"({"time":"2026-02-28T09:00:00Z","outcome":"read"})" << '\n';
    auto log = open(90);
    log->record(entry("read"));
    EXPECT_EQ(files(), (std::set<std::string>{"audit.jsonl", "audit.jsonl.2026-02-28"}));
    EXPECT_EQ(audit_lines(path_).size(), 1U);
}

TEST_F(AuditLogFiles, ADaysFileIsMovedAsideBeforeItPassesItsSize)
{
    // Room for three entries a file, whatever an entry holds.
    open(90)->record(entry("read"));
    const std::uintmax_t limit = fs::file_size(path_) * 7 / 2;
    fs::remove(path_);
    auto log = open(90, limit);
    for (int i = 0; i < 7; ++i)
        log->record(entry("read"));
    const std::set<std::string> names = files();
    EXPECT_EQ(names, (std::set<std::string>{"audit.jsonl", "audit.jsonl.2026-03-01",
                                            "audit.jsonl.2026-03-01.2"}));
    std::size_t entries = 0;
    for (const std::string &name : names) {
        EXPECT_LE(fs::file_size(folder_ / name), limit) << name;
        entries += audit_lines(folder_ / name).size();
    }
    EXPECT_EQ(entries, 7U); // none lost
}

#ifndef _WIN32
TEST_F(AuditLogFiles, TheFilesKeepTheServicesModeWhateverTheUmask)
{
    const mode_t old = ::umask(0);
    auto log = open(90);
    log->record(entry("read"));
    now_ = day(1);
    log->record(entry("read"));
    ::umask(old);
    for (const char *name : {"audit.jsonl", "audit.jsonl.2026-03-01"}) {
        struct stat status {};
        ASSERT_EQ(::stat((folder_ / name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0600U) << name;
    }
}
#endif

TEST(AuditDays, DatesReadBackAndImpossibleOnesAreNone)
{
    for (const char *text : {"1970-01-01", "2000-02-29", "2026-12-31", "2100-03-01"})
        EXPECT_EQ(serve::civil_day_text(*serve::civil_day_of(text)), text);
    EXPECT_EQ(*serve::civil_day_of("1970-01-02"), 1);
    for (const char *text : {"2026-02-29", "2026-13-01", "2026-1-01", "20260101", "2026-01-0x"})
        EXPECT_FALSE(serve::civil_day_of(text)) << text;
}

} // namespace
} // namespace velk::test
