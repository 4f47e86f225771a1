// What the service counts for an administrator's Prometheus: reads and
// their outcomes, refusals and their reasons, the reader's state. The
// labels take values from the service's own short list of outcomes and
// reasons (the "error" of its replies), never from a request or a card,
// so that no series is made from what a client sends.
//
// One writer of the text format per build: prometheus-cpp where the build
// has it (Debian's prometheus-cpp-dev), else (the Windows builds, whose
// cross compilers have no build of it) service_metrics_text.cpp.
#ifndef VELK_SERVE_SERVICE_METRICS_HPP
#define VELK_SERVE_SERVICE_METRICS_HPP

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace velk::serve {

// Each metric's name and help text, as both writers give them.
struct MetricName {
    const char *name;
    const char *help;
};
constexpr MetricName kBuildInfo{"velk_build_info", "The velk-serve that answers; always 1"};
constexpr MetricName kStartTime{"process_start_time_seconds",
                                "When the service started, in seconds since the Unix epoch"};
constexpr MetricName kReads{
    "velk_reads_total", "Reads asked for with POST /v1/read that reached the reader, by outcome"};
constexpr MetricName kReadDuration{
    "velk_read_duration_seconds",
    "How long a read took, from its request to its answer, waiting for a card included"};
constexpr MetricName kRefused{"velk_refused_total",
                              "Requests refused before the reader was asked, by reason"};
constexpr MetricName kReceipts{"velk_receipts_total", "Signed read receipts handed out"};
constexpr MetricName kReaderConnected{"velk_reader_connected",
                                      "1 while the card reader's port is open and it answers"};
constexpr MetricName kReaderSimulated{
    "velk_reader_simulated",
    "1 when the reader library is the simulated one, which reads only a sample card"};
constexpr MetricName kReady{
    "velk_ready",
    "1 when a read could succeed now; 0 with the reason why not (reason=\"none\" when 1)"};
constexpr MetricName kEventListeners{"velk_event_listeners", "Pages listening to GET /v1/events"};

// The upper bounds of velk_read_duration_seconds' buckets, in seconds: a
// read takes about a second; one that waits for a card, up to wait_ms.
constexpr double kReadDurationBuckets[] = {0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};

// The outcomes a read may have (velk_reads_total{outcome}) and the reasons
// of a refusal (velk_refused_total{reason}) that are shown as 0 from the
// start, so that a rate over them needs no first event. Another value of
// the service's own (a new reply) is counted as it comes.
constexpr const char *kReadOutcomes[] = {"ok",
                                         "no_card",
                                         "reader_unavailable",
                                         "card_removed",
                                         "decoder_missing",
                                         "unreadable_card",
                                         "reader_busy",
                                         "client_gone",
                                         "reader_library_missing",
                                         "library_missing",
                                         "internal"};
constexpr const char *kRefusalReasons[] = {
    "host_refused",       "origin_refused",      "cross_site_refused", "token_missing",
    "token_wrong",        "field_not_allowed",   "bad_request",        "not_found",
    "method_not_allowed", "metrics_refuse_pages"};

// The service's counts, one set for the process: the network's thread
// and the reader's both count.
void count_read(std::string_view outcome, std::chrono::duration<double> took);
void count_refusal(std::string_view reason);
void count_receipt();
void set_reader_connected(bool connected);
void set_reader_simulated(bool simulated);
void set_event_listeners(std::size_t listeners);
// velk_ready: `reason` is "none" (1) or why a read could not succeed now
// (0): "reader_library_missing", "library_missing", "reader_unavailable",
// "simulated_reader". Before the first call: 0, "reader_unavailable".
void set_ready(std::string_view reason);

// Everything in the Prometheus text format (version 0.0.4).
std::string metrics_text();

// The media type of that text.
constexpr const char *kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Writes metrics_text() to `path` whole or not at all (a new file beside
// it, then renamed over it), so that a collector reading it never sees
// half; false when it could not.
bool write_metrics_file(const std::string &path);

} // namespace velk::serve

#endif
