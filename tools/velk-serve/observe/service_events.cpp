#include "service_events.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "serve_options.hpp"
#include "service_log.hpp"
#include "service_metrics.hpp"

#ifdef _WIN32
#include <windows.h>

#include "event_messages.h" // made by windmc from event_messages.mc
#include "windows_text.hpp"
#else
#ifdef VELK_SERVE_JOURNAL
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>
#endif
#endif

namespace velk::serve {
namespace {

// The MESSAGE_IDs share their first 28 digits; the last four are the
// event's number, so that `journalctl MESSAGE_ID=...` reads like the
// Event ID it matches.
constexpr EventInfo kEvents[] = {
    {ServiceEvent::started, EventLevel::information, "service_started",
     "b9d1992a25154138aa7171c661261000"},
    {ServiceEvent::stopped, EventLevel::information, "service_stopped",
     "b9d1992a25154138aa7171c661261001"},
    {ServiceEvent::configurationRefused, EventLevel::error, "configuration_refused",
     "b9d1992a25154138aa7171c661261002"},
    {ServiceEvent::readerLibraryMissing, EventLevel::error, "reader_library_missing",
     "b9d1992a25154138aa7171c661261003"},
    {ServiceEvent::readerConnected, EventLevel::information, "reader_connected",
     "b9d1992a25154138aa7171c661261004"},
    {ServiceEvent::readerDisconnected, EventLevel::warning, "reader_disconnected",
     "b9d1992a25154138aa7171c661261005"},
    {ServiceEvent::originRefused, EventLevel::warning, "origin_refused",
     "b9d1992a25154138aa7171c661261006"},
    {ServiceEvent::simulatedReader, EventLevel::warning, "simulated_reader",
     "b9d1992a25154138aa7171c661261007"},
};

const char *level_name(EventLevel level)
{
    switch (level) {
    case EventLevel::error:
        return "error";
    case EventLevel::warning:
        return "warning";
    case EventLevel::information:
        break;
    }
    return "info";
}

#ifdef _WIN32
// The Event ID as the message table holds it: the severity in the top two
// bits, the number below.
constexpr DWORD windows_event_id(const EventInfo &info)
{
    const DWORD severity = info.level == EventLevel::error     ? 0xC0000000U
                           : info.level == EventLevel::warning ? 0x80000000U
                                                               : 0x40000000U;
    return severity | static_cast<DWORD>(info.event);
}

// The message table and the table above say the same.
static_assert(windows_event_id(kEvents[0]) == VELK_EVENT_SERVICE_STARTED);
static_assert(windows_event_id(kEvents[1]) == VELK_EVENT_SERVICE_STOPPED);
static_assert(windows_event_id(kEvents[2]) == VELK_EVENT_CONFIGURATION_REFUSED);
static_assert(windows_event_id(kEvents[3]) == VELK_EVENT_READER_LIBRARY_MISSING);
static_assert(windows_event_id(kEvents[4]) == VELK_EVENT_READER_CONNECTED);
static_assert(windows_event_id(kEvents[5]) == VELK_EVENT_READER_DISCONNECTED);
static_assert(windows_event_id(kEvents[6]) == VELK_EVENT_ORIGIN_REFUSED);
static_assert(windows_event_id(kEvents[7]) == VELK_EVENT_SIMULATED_READER);

void to_system_log(const EventInfo &info, const std::string &detail)
{
    // Registered once and kept: the source is the process's for its life.
    static HANDLE const source = RegisterEventSourceW(nullptr, L"VelkDecompose");
    if (source == nullptr)
        return;
    const WORD type = info.level == EventLevel::error     ? EVENTLOG_ERROR_TYPE
                      : info.level == EventLevel::warning ? EVENTLOG_WARNING_TYPE
                                                          : EVENTLOG_INFORMATION_TYPE;
    const std::wstring text = tools::wide(detail);
    const wchar_t *strings[] = {text.c_str()};
    ReportEventW(source, type, 0, windows_event_id(info), nullptr, 1, 0, strings, nullptr);
}
#elif defined(VELK_SERVE_JOURNAL)
// systemd connects a service's standard error to the journal and says so
// in JOURNAL_STREAM ("DEVICE:INODE"); then the event goes to the journal
// with its fields, else the log's line says it.
bool stderr_is_journal()
{
    const char *stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr)
        return false;
    struct stat status {};
    if (fstat(STDERR_FILENO, &status) != 0)
        return false;
    const std::string expected =
        std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    return expected == stream;
}

bool to_journal(const EventInfo &info, const std::string &text)
{
    static const bool journal = stderr_is_journal();
    if (!journal)
        return false;
    return sd_journal_send("MESSAGE=%s", text.c_str(), "MESSAGE_ID=%s", info.messageId,
                           "PRIORITY=%d", journal_priority(info.level), "VELK_EVENT_ID=%u",
                           static_cast<unsigned>(info.event), "SYSLOG_IDENTIFIER=velk-serve",
                           nullptr) >= 0;
}
#endif

} // namespace

const EventInfo *event_info(ServiceEvent event)
{
    const auto *found = std::find_if(std::begin(kEvents), std::end(kEvents),
                                     [&](const EventInfo &info) { return info.event == event; });
    return found == std::end(kEvents) ? nullptr : found;
}

int journal_priority(EventLevel level)
{
    switch (level) {
    case EventLevel::error:
        return 3;
    case EventLevel::warning:
        return 4;
    case EventLevel::information:
        break;
    }
    return 6;
}

void report_event(ServiceEvent event, const std::string &detail)
{
    const EventInfo *info = event_info(event);
    if (info == nullptr)
        return;
    const std::string text = "event " + std::to_string(static_cast<unsigned>(event)) + " " +
                             info->name + " (" + level_name(info->level) + "): " + detail;
#ifdef _WIN32
    to_system_log(*info, detail);
#elif defined(VELK_SERVE_JOURNAL)
    if (to_journal(*info, "velk-serve: " + text))
        return; // the journal has the service's standard error already
#endif
    log_event(text);
}

OncePerInterval::OncePerInterval(Clock::duration interval, std::size_t capacity)
    : interval_(interval), capacity_(std::max<std::size_t>(capacity, 1))
{
}

bool OncePerInterval::allow(const std::string &key, Clock::time_point now)
{
    const auto recent = [&](Clock::time_point at) { return now - at < interval_; };
    const auto found =
        std::find_if(seen_.begin(), seen_.end(), [&](const Seen &each) { return each.key == key; });
    if (found != seen_.end()) {
        if (recent(found->at))
            return false;
        found->at = now;
        return true;
    }
    if (seen_.size() >= capacity_)
        seen_.erase(std::remove_if(seen_.begin(), seen_.end(),
                                   [&](const Seen &each) { return !recent(each.at); }),
                    seen_.end());
    if (seen_.size() < capacity_) {
        seen_.push_back({key, now});
        return true;
    }
    // Every key remembered is recent: the newcomers share one telling.
    if (overflowSeen_ && recent(overflowAt_))
        return false;
    overflowSeen_ = true;
    overflowAt_ = now;
    return true;
}

namespace {

// What a page sent as its Origin, fit for a log line: the characters an
// origin holds (scheme, host, IPv6 brackets, port) as they are, any other
// byte as \xNN, so that a header cannot forge a line or a field; cut
// after more than any real origin needs.
std::string loggable_origin(std::string_view origin)
{
    constexpr std::size_t kMaxShown = 300;
    constexpr const char *kHex = "0123456789abcdef";
    std::string shown;
    for (const char ch : origin.substr(0, kMaxShown)) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == ':' || byte == '/' ||
                           byte == '.' || byte == '-' || byte == '[' || byte == ']';
        if (plain) {
            shown += ch;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    if (origin.size() > kMaxShown)
        shown += "...";
    return shown;
}

} // namespace

bool report_refused_origin(std::string_view origin)
{
    // Told by the origin, so that the administrator knows which page to
    // allow; each origin once a minute, however it is spelt, and all that
    // are no origin at all as one.
    const std::string key = normalised_origin(origin).value_or(std::string());
    static std::mutex lock;
    static OncePerInterval limit(std::chrono::minutes(1), 64);
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!limit.allow(key, OncePerInterval::Clock::now()))
            return false;
    }
    report_event(ServiceEvent::originRefused,
                 "a web page whose origin is not in allow_origin was refused (told once a minute "
                 "per origin): " +
                     loggable_origin(origin));
    return true;
}

} // namespace velk::serve
