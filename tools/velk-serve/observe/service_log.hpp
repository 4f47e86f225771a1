// The service's log, the one place its lines go: standard error, or a file
// that is kept to a size. A line tells what happened (a read's status and
// time, a refusal's HTTP status, the reader's port) and never a field of a
// card, a header value of a request or the token.
#ifndef VELK_SERVE_SERVICE_LOG_HPP
#define VELK_SERVE_SERVICE_LOG_HPP

#include <cstdint>
#include <string>

namespace velk::serve {

// Where a log file is cut: at 1 MiB the file becomes FILE.1 (an older
// FILE.1 goes) and a new FILE starts, so the log keeps 1 to 2 MiB.
constexpr std::uintmax_t kLogFileLimit = std::uintmax_t{1} << 20U;

// From now on the log is appended to `path`, each line with its UTC time.
// Throws tools::ToolFailure (the usage exit status) when the file cannot be
// opened for writing.
void log_to_file(const std::string &path, std::uintmax_t limit = kLogFileLimit);

// Back to standard error (tests).
void log_to_stderr();

// One line, "velk-serve: <text>"; line breaks in `text` become spaces.
void log_event(const std::string &text);

// The time now as the logs write it: "2026-12-24T09:30:00Z".
std::string utc_now();

} // namespace velk::serve

#endif
