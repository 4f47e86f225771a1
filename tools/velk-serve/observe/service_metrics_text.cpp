// The counts kept here and written in the Prometheus text format, for the
// builds without prometheus-cpp (the Windows ones).

#include <algorithm>
#include <array>
#include <chrono>
#include <charconv>
#include <cinttypes>
#include <map>
#include <mutex>

#include "service_metrics.hpp"

namespace velk::serve {
namespace {

// The +Inf bucket is not among these; metrics_text writes it from readCount.
constexpr std::size_t kBuckets = std::size(kReadDurationBuckets);

// The values behind the metrics, as plain fields under one lock. The functions that count or set
// take the lock for their change, and metrics_text holds it while it writes, so one text never
// mixes the state before and after an update.
struct Metrics {
    Metrics()
    {
        for (const char *outcome : kReadOutcomes)
            reads[outcome] = 0;
        for (const char *reason : kRefusalReasons)
            refusals[reason] = 0;
    }

    std::mutex lock;
    double started =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // std::less<> lets find take a string_view without building a string first. The map is sorted,
    // so the series come out in the order of their label values.
    std::map<std::string, std::uint64_t, std::less<>> reads;
    std::map<std::string, std::uint64_t, std::less<>> refusals;
    std::array<std::uint64_t, kBuckets> buckets{}; // each its own, added up when written
    std::uint64_t readCount = 0;
    double readSeconds = 0;
    std::uint64_t receipts = 0;
    bool connected = false;
    bool simulated = false;
    std::string ready = "reader_unavailable"; // velk_ready's reason
    std::size_t listeners = 0;
};

Metrics &metrics()
{
    static Metrics instance;
    return instance;
}

// Made with the process, so that process_start_time_seconds is the start.
[[maybe_unused]] const Metrics &g_startNow = metrics();

// The caller must hold the lock. A key that was not entered at the start begins at 1, which counts
// this call.
void add_count(std::map<std::string, std::uint64_t, std::less<>> &counts, std::string_view key)
{
    const auto found = counts.find(key);
    if (found != counts.end())
        ++found->second;
    else
        counts.emplace(std::string(key), 1);
}

// A label's value between quotes: backslash, quote and line feed escaped.
std::string label_value(std::string_view value)
{
    std::string out;
    for (const char ch : value) {
        // A backslash or quote gets a backslash in front and is then added itself below. A line
        // feed is replaced as a whole, since a raw one would end the sample's line.
        if (ch == '\\' || ch == '"')
            out += '\\';
        if (ch == '\n') {
            out += "\\n";
            continue;
        }
        out += ch;
    }
    return out;
}

// The shortest text that reads back as the same double.
std::string number(double value)
{
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // the error code needs no look. to_chars writes no terminating zero; end.ptr marks where the
    // text stops.
    const std::to_chars_result end = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, end.ptr);
}

// Keeps counts as whole numbers, without a detour through double, which is exact only up to 2^53.
std::string number(std::uint64_t value) { return std::to_string(value); }

// Goes out once for each metric, ahead of its samples.
void heading(std::string &out, const MetricName &metric, const char *type)
{
    out += "# HELP ";
    out += metric.name;
    out += ' ';
    out += metric.help;
    out += "\n# TYPE ";
    out += metric.name;
    out += ' ';
    out += type;
    out += '\n';
}

// The labels come already written and escaped, as in outcome="x"; with none, the braces are left
// out too.
void sample(std::string &out, const char *name, const std::string &labels, const std::string &value)
{
    out += name;
    if (!labels.empty())
        out += "{" + labels + "}";
    out += ' ' + value + '\n';
}

void labelled(std::string &out, const MetricName &metric, const char *label,
              const std::map<std::string, std::uint64_t, std::less<>> &counts)
{
    heading(out, metric, "counter");
    for (const auto &[key, count] : counts)
        sample(out, metric.name, std::string(label) + "=\"" + label_value(key) + "\"",
               number(count));
}

} // namespace

void count_read(std::string_view outcome, std::chrono::duration<double> took)
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    add_count(all.reads, outcome);
    // Finds the first bound that is not less than the time, so a time equal to a bound falls in
    // that bound's bucket, as "le" requires. With bounds 0.5 and 1, a read of 0.5 s goes in the
    // first, 0.6 s in the second, and 2 s in neither. The bounds must be in ascending order.
    const auto bucket = std::lower_bound(std::begin(kReadDurationBuckets),
                                         std::end(kReadDurationBuckets), took.count());
    if (bucket != std::end(kReadDurationBuckets))
        ++all.buckets[static_cast<std::size_t>(bucket - std::begin(kReadDurationBuckets))];
    // Counts the reads beyond the last bound as well, so it can be larger than the sum of the
    // buckets.
    ++all.readCount;
    all.readSeconds += took.count();
}

void count_refusal(std::string_view reason)
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    add_count(all.refusals, reason);
}

void count_receipt()
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    ++all.receipts;
}

void set_reader_connected(bool connected)
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    all.connected = connected;
}

void set_reader_simulated(bool simulated)
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    all.simulated = simulated;
}

void set_event_listeners(std::size_t listeners)
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    all.listeners = listeners;
}

void set_ready(std::string_view reason)
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    // The text is copied into the string, so the caller's view need not outlive the call.
    all.ready = reason;
}

std::string metrics_text()
{
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.lock);
    std::string out;
    heading(out, kBuildInfo, "gauge");
    sample(out, kBuildInfo.name, "version=\"" + label_value(VELK_SERVE_VERSION) + "\"", "1");
    heading(out, kStartTime, "gauge");
    sample(out, kStartTime.name, {}, number(all.started));
    labelled(out, kReads, "outcome", all.reads);
    heading(out, kReadDuration, "histogram");
    const std::string bucketName = std::string(kReadDuration.name) + "_bucket";
    // The format wants each bucket to include the ones under it, so the separate counts are summed
    // on the way: 2, 0 and 3 are written as 2, 2 and 5.
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        below += all.buckets[i];
        sample(out, bucketName.c_str(), "le=\"" + number(kReadDurationBuckets[i]) + "\"",
               number(below));
    }
    // Every read is at most infinity, so this bucket equals the _count sample below. With 2, 0 and
    // 3 in the buckets and one read past the last bound, both say 6.
    sample(out, bucketName.c_str(), "le=\"+Inf\"", number(all.readCount));
    sample(out, (std::string(kReadDuration.name) + "_sum").c_str(), {}, number(all.readSeconds));
    sample(out, (std::string(kReadDuration.name) + "_count").c_str(), {}, number(all.readCount));
    labelled(out, kRefused, "reason", all.refusals);
    heading(out, kReceipts, "counter");
    sample(out, kReceipts.name, {}, number(all.receipts));
    heading(out, kReaderConnected, "gauge");
    sample(out, kReaderConnected.name, {}, all.connected ? "1" : "0");
    heading(out, kReaderSimulated, "gauge");
    sample(out, kReaderSimulated.name, {}, all.simulated ? "1" : "0");
    heading(out, kReady, "gauge");
    // There is one sample at a time, labelled with the current reason; its value is 1 only when
    // that reason is "none".
    sample(out, kReady.name, "reason=\"" + label_value(all.ready) + "\"",
           all.ready == "none" ? "1" : "0");
    heading(out, kEventListeners, "gauge");
    // The cast picks the whole-number overload. Where size_t is a different type from uint64_t,
    // the call would otherwise be ambiguous between that overload and the one for double.
    sample(out, kEventListeners.name, {}, number(static_cast<std::uint64_t>(all.listeners)));
    return out;
}

} // namespace velk::serve
