// The record of processing an administrator keeps: one JSON line per read
// attempt, appended to a file. It names what was handed out, never a
// value from the card, a header or the token.
#ifndef VELK_SERVE_AUDIT_LOG_HPP
#define VELK_SERVE_AUDIT_LOG_HPP

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace velk::serve {

struct AuditEntry {
    std::optional<std::string> origin; // an allowed origin; nothing for a local program
    std::vector<std::string> items;    // names of the items handed out
    bool masked = false;
    std::optional<std::string> receiptKid; // the key that signed a receipt
    unsigned httpStatus = 200;
    std::string outcome;                   // "read", or the error of the answer ("no_card", ...)
    std::optional<std::string> cardSerial; // of the card read, when the reader gave one
};

class AuditLog {
public:
    // Opens `path` for appending; throws std::runtime_error when it cannot.
    explicit AuditLog(const std::string &path);
    AuditLog(const AuditLog &) = delete;
    AuditLog &operator=(const AuditLog &) = delete;
    ~AuditLog();

    // {"time": "2026-01-01T08:00:00Z", "origin": ..., "items": [...],
    //  "masked": false, "receipt_kid": null, "http_status": 200,
    //  "outcome": "read", "card_serial": "…" or null}, written and flushed
    //  at once.
    void record(const AuditEntry &entry);

private:
    std::FILE *file_;
};

} // namespace velk::serve

#endif
