// The record of processing an administrator keeps: one JSON line per read
// attempt, appended to a file. It names what was handed out, never a
// value from the card, a header or the token.
//
// It is personal-data processing, kept no longer than needed: the file
// holds one UTC day's entries; the first entry of a new day (or one that
// would take the file past kAuditFileLimit) moves it aside as
// FILE.YYYY-MM-DD (FILE.YYYY-MM-DD.2, ... for a second one of the day),
// and the files of days older than the retention are removed, at the
// start, at each move and on tidy().
#ifndef VELK_SERVE_AUDIT_LOG_HPP
#define VELK_SERVE_AUDIT_LOG_HPP

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serve_options.hpp"

namespace velk::serve {

// The size past which a day's file is moved aside before it grows more.
constexpr std::uintmax_t kAuditFileLimit = std::uintmax_t{16} * 1024 * 1024;

struct AuditEntry {
    std::optional<std::string> origin; // an allowed origin; nothing for a local program
    std::vector<std::string> items;    // names of the items handed out
    bool masked = false;
    std::optional<std::string> receiptKid; // the key that signed a receipt
    unsigned httpStatus = 200;
    std::string outcome;                   // "read", or the error of the answer ("no_card", ...)
    std::optional<std::string> cardSerial; // of the card read, when the reader gave one
};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

class AuditLog {
public:
    // Opens `path` for appending (a file of an earlier day is moved aside
    // first) and removes the files older than `retentionDays`; throws
    // std::runtime_error when it cannot open it. `clock` is the time of
    // the entries, the system's unless a test pins it.
    AuditLog(const std::string &path, std::int64_t retentionDays = kDefaultAuditRetentionDays,
             std::uintmax_t fileLimit = kAuditFileLimit, WallClock clock = {});
    AuditLog(const AuditLog &) = delete;
    AuditLog &operator=(const AuditLog &) = delete;
    ~AuditLog();

    // {"time": "2026-01-01T08:00:00Z", "origin": ..., "items": [...],
    //  "masked": false, "receipt_kid": null, "http_status": 200,
    //  "outcome": "read", "card_serial": "…" or null}, written and flushed
    //  at once.
    void record(const AuditEntry &entry);

    // Moves a file of an earlier day aside and removes what is past the
    // retention, for a service that reads nothing for days.
    void tidy();

private:
    void open_file();
    void move_aside();
    void reopen();
    void remove_expired(std::int64_t today);
    std::int64_t today() const;

    std::string path_;
    std::int64_t retentionDays_;
    std::uintmax_t fileLimit_;
    WallClock clock_;
    std::mutex lock_;
    std::FILE *file_ = nullptr;
    std::int64_t fileDay_ = 0; // the UTC day (days since 1970-01-01) of the file's entries
    std::uintmax_t fileSize_ = 0;
};

// "2026-01-05" for the day `days` after 1970-01-01, and back; nothing for
// text that is no such date.
std::string civil_day_text(std::int64_t days);
std::optional<std::int64_t> civil_day_of(const std::string &text);

} // namespace velk::serve

#endif
