// The moments an administrator of many counter PCs collects centrally:
// each with a number that never changes, so that a filter written for it
// (Windows Event Forwarding, a journal query) keeps working from release
// to release. On Windows they go to the Application log under the source
// VelkDecompose, whose message table (service_events.mc) the installer
// registers; on Linux to the journal when the service runs under systemd,
// else as a line of the service's log. What an event carries beside its
// number is the service's own words: never card data, the token or a
// request's header values.
#ifndef VELK_SERVE_SERVICE_EVENTS_HPP
#define VELK_SERVE_SERVICE_EVENTS_HPP

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::serve {

// The numbers are the Event IDs of the Application log and the end of the
// journal's MESSAGE_ID; service_events.mc holds the same list.
enum class ServiceEvent : std::uint16_t {
    started = 1000,
    stopped = 1001,
    configurationRefused = 1002,
    readerLibraryMissing = 1003,
    readerConnected = 1004,
    readerDisconnected = 1005,
    originRefused = 1006,
    simulatedReader = 1007,
};

enum class EventLevel { information, warning, error };

struct EventInfo {
    ServiceEvent event;
    EventLevel level;
    const char *name;      // for the log's line, "reader_connected"
    const char *messageId; // the journal's MESSAGE_ID, 32 hexadecimal digits
};

// The table behind every event; nothing when `event` is not in it.
const EventInfo *event_info(ServiceEvent event);

// The journal's priority of a level (syslog's: 3 error, 4 warning, 6 info).
int journal_priority(EventLevel level);

// Tells the system's log. `detail` completes the sentence of the message
// table ("listening on http://127.0.0.1:47701", "port 1001").
void report_event(ServiceEvent event, const std::string &detail);

// A page's origin refused: told at most once a minute per origin, so that
// a page that keeps trying cannot flood the log. `origin` is the header's
// value, which the event names with every byte an origin cannot hold as
// \xNN. True when it was told.
bool report_refused_origin(std::string_view origin);

// The limit behind report_refused_origin, on its own for the tests: at
// most one telling per key per `interval`, remembering at most `capacity`
// keys (past that, the keys not heard of for an interval are forgotten,
// and when all are recent the newcomers share one telling).
class OncePerInterval {
public:
    using Clock = std::chrono::steady_clock;
    OncePerInterval(Clock::duration interval, std::size_t capacity);
    bool allow(const std::string &key, Clock::time_point now);

private:
    struct Seen {
        std::string key;
        Clock::time_point at;
    };
    Clock::duration interval_;
    std::size_t capacity_;
    std::vector<Seen> seen_;
    Clock::time_point overflowAt_{};
    bool overflowSeen_ = false;
};

} // namespace velk::serve

#endif
