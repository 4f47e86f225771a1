/*
 * Appends audit entries to a file as lines of JSON, starts a new file when the UTC day changes or
 * the size limit would be passed, and deletes dated files beyond the retention. Days are counted
 * from 1970-01-01. record() and tidy() hold the same lock while they drive the file helpers, which
 * take no lock themselves. The order matters: move_aside() names the old file after fileDay_, so
 * fileDay_ may take the new day only afterwards.
 */
#include "audit_log.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "messages.hpp"
#include "tool_json.hpp"
#include "private_files.hpp"
#include "service_log.hpp"

namespace velk::serve {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Howard Hinnant's days_from_civil and civil_from_days, proleptic
// Gregorian.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t day_of(system_clock::time_point time)
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970 as well, where plain division would round towards zero:
    // second -1 gives (-1 - 86399) / 86400 = -1, the day before day 0.
    return (seconds >= 0 ? seconds : seconds - 86399) / 86400;
}

std::string time_text(system_clock::time_point time)
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    const std::int64_t day = day_of(time);
    // Never negative, since day_of() rounds down. 3661 seconds into the day print as T01:01:01Z.
    const std::int64_t inDay = seconds - day * 86400;
    char clock[32];
    std::snprintf(clock, sizeof clock, "T%02d:%02d:%02dZ", static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return civil_day_text(day) + clock;
}

// The day of a file's first entry: its "time" leads each line.
std::optional<std::int64_t> first_entry_day(const fs::path &file)
{
    // The first 31 bytes are enough, as the lead and the date take 19. A file that is missing,
    // shorter or begins otherwise gives no day.
    std::ifstream in(file, std::ios::binary);
    char start[32] = {};
    in.read(start, sizeof start - 1);
    const std::string text(start, static_cast<std::size_t>(in.gcount()));
    const std::string lead = "{\"time\":\"";
    if (text.rfind(lead, 0) != 0 || text.size() < lead.size() + 10)
        return std::nullopt;
    return civil_day_of(text.substr(lead.size(), 10));
}

} // namespace

std::string civil_day_text(std::int64_t days)
{
    // The inverse of days_from_civil(), again in years that begin in March. Day 0 gives era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, hence month 1, day 1 and, with the January correction,
    // year 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return text;
}

std::optional<std::int64_t> civil_day_of(const std::string &text)
{
    unsigned y = 0;
    unsigned m = 0;
    unsigned d = 0;
    char tail = 0;
    // The %c must find nothing, so exactly three conversions are wanted. The sizes and dashes are
    // checked apart because %u alone would accept shorter numbers.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31)
        return std::nullopt;
    const std::int64_t days = days_from_civil(y, m, d);
    // Converting back catches days the month does not have: 2026-02-30 comes back as 2026-03-02.
    // It also refuses signs or spaces that sscanf lets through.
    if (civil_day_text(days) != text) // 2026-02-30
        return std::nullopt;
    return days;
}

AuditLog::AuditLog(const std::string &path, std::int64_t retentionDays, std::uintmax_t fileLimit,
                   WallClock clock)
    : path_(path), retentionDays_(retentionDays), fileLimit_(fileLimit), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return system_clock::now(); };
    const std::int64_t now = today();
    std::error_code failed;
    const fs::path file = fs::u8path(path_);
    // file_size() returns a huge value on failure, so `failed` has to be tested as well. A file
    // whose first day cannot be read counts as today's and is appended to.
    if (fs::file_size(file, failed) > 0 && !failed && first_entry_day(file).value_or(now) < now) {
        // Set before the move, which takes the dated name from it.
        fileDay_ = *first_entry_day(file);
        move_aside();
    }
    // A file that cannot be opened throws out of the constructor, unlike in reopen(), so a log
    // that never worked is noticed at the start.
    open_file();
    fileDay_ = now;
    remove_expired(now);
}

AuditLog::~AuditLog()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

std::int64_t AuditLog::today() const { return day_of(clock_()); }

void AuditLog::open_file()
{
#ifdef _WIN32
    // The path is UTF-8; binary: one line feed per line, as on Linux.
    file_ = _wfopen(fs::u8path(path_).wstring().c_str(), L"ab");
#else
    // Mode 0600 whatever the umask, and never through a link in its
    // place: a record that others could write could be forged.
    const int fd = open_private_append(path_, kPrivateFileMode);
    // On success the stream owns the descriptor and fclose() closes both. If fdopen() fails the
    // descriptor is still ours and is closed below.
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (file_ == nullptr && fd >= 0)
        ::close(fd);
#endif
    if (file_ == nullptr)
        throw std::runtime_error(
            tools::trf("cannot open the audit log '{0}' for appending", {path_}));
    std::error_code failed;
    // Entries already in the file count towards the limit. An unknown size is taken as 0.
    fileSize_ = fs::file_size(fs::u8path(path_), failed);
    if (failed)
        fileSize_ = 0;
}

// After a move: a file that cannot be made now is logged, and tried again
// on the next day's first entry; the service goes on reading.
void AuditLog::reopen()
{
    try {
        open_file();
    } catch (const std::runtime_error &error) {
        log_event(tools::trf("audit log: {0}; entries are lost until it can", {error.what()}));
    }
}

// The file, closed, renamed to FILE.DAY (its own mode with it), the first
// free of FILE.DAY, FILE.DAY.2, ...; the next entry opens a new one.
void AuditLog::move_aside()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    const std::string base = path_ + "." + civil_day_text(fileDay_);
    std::string target = base;
    std::error_code failed;
    // Looks for a free name because a rename may replace an existing file, and a day that reaches
    // the size limit several times needs several names.
    for (int number = 2; fs::exists(fs::u8path(target), failed); ++number)
        target = base + "." + std::to_string(number);
    // A failed rename is logged and not thrown. The file then keeps its name, and the next open
    // appends to it.
    fs::rename(fs::u8path(path_), fs::u8path(target), failed);
    if (failed)
        log_event(tools::trf("audit log: cannot move {0} aside to {1} ({2}); it goes on growing",
                             {path_, target, failed.message()}));
}

void AuditLog::remove_expired(std::int64_t today)
{
    const fs::path file = fs::u8path(path_);
    // The dot at the end keeps the file in use out of the search, as its own name lacks it.
    const std::string prefix = file.filename().u8string() + ".";
    std::error_code failed;
    fs::directory_iterator entries(file.has_parent_path() ? file.parent_path() : fs::path("."),
                                   failed);
    // A folder that cannot be listed means nothing is removed this time; it is not an error for
    // the caller.
    if (failed)
        return;
    for (const fs::directory_entry &entry : entries) {
        const std::string name = entry.path().filename().u8string();
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 10)
            continue;
        const std::string rest = name.substr(prefix.size() + 10);
        // FILE.DAY or FILE.DAY.N, nothing else of the folder.
        if (!rest.empty() && (rest[0] != '.' || rest.size() < 2 ||
                              rest.find_first_not_of("0123456789", 1) != std::string::npos))
            continue;
        const std::optional<std::int64_t> day = civil_day_of(name.substr(prefix.size(), 10));
        // Every entry of the day older than the retention.
        if (!day || *day >= today - retentionDays_)
            continue;
        std::error_code ignored;
        if (fs::remove(entry.path(), ignored))
            log_event(tools::trf("audit log: removed {0}, older than {1} days",
                                 {entry.path().u8string(), std::to_string(retentionDays_)}));
    }
}

void AuditLog::record(const AuditEntry &entry)
{
    // One reading of the clock gives both the entry's time and the day that picks its file, so the
    // two agree even around midnight.
    const system_clock::time_point now = clock_();
    const tools::Json line{
        {"time", time_text(now)},
        {"origin", entry.origin ? tools::Json(*entry.origin) : tools::Json(nullptr)},
        {"items", entry.items},
        {"masked", entry.masked},
        {"receipt_kid", entry.receiptKid ? tools::Json(*entry.receiptKid) : tools::Json(nullptr)},
        {"http_status", entry.httpStatus},
        {"outcome", entry.outcome},
        {"card_serial", entry.cardSerial ? tools::Json(*entry.cardSerial) : tools::Json(nullptr)},
    };
    // The line is made before the lock is taken, which is then held for the file work alone.
    const std::string text = line.dump() + "\n";
    const std::lock_guard<std::mutex> guard(lock_);
    const std::int64_t day = day_of(now);
    const bool newDay = day != fileDay_;
    // The size is checked before writing, so a file stays within the limit unless a single entry
    // is larger. Such an entry still goes into an empty file, since the fileSize_ > 0 test avoids
    // moving an empty one aside for it.
    if (newDay || (fileSize_ > 0 && fileSize_ + text.size() > fileLimit_)) {
        move_aside();
        reopen();
        fileDay_ = day;
        if (newDay)
            remove_expired(day);
    }
    // After a failed reopen the entry is dropped and the caller is not told; reopen() has logged
    // it.
    if (file_ == nullptr)
        return;
    std::fwrite(text.data(), 1, text.size(), file_);
    // Flushed per entry, so that a line already recorded is not lost in the stream's buffer if the
    // process dies.
    std::fflush(file_);
    fileSize_ += text.size();
}

// Does the change of day without waiting for an entry, so that expired files go even while nothing
// is recorded. An empty file is left in place and simply counts for the new day.
void AuditLog::tidy()
{
    const std::lock_guard<std::mutex> guard(lock_);
    const std::int64_t day = today();
    if (day != fileDay_ && fileSize_ > 0) {
        move_aside();
        reopen();
    }
    fileDay_ = day;
    remove_expired(day);
}

} // namespace velk::serve
