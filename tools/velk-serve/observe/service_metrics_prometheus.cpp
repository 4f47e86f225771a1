// The counts in prometheus-cpp's registry, written by its text serializer.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "service_metrics.hpp"

namespace velk::serve {
namespace {

namespace prom = prometheus;

// Holds the registry along with references to the families and series made in it, so that the
// functions below can update a series without looking its metric up by name. The registry owns
// what the references point to. The constructor body runs after the member initializers, so the
// families it adds series to already exist.
struct Metrics {
    Metrics()
    {
        prom::BuildGauge()
            .Name(kBuildInfo.name)
            .Help(kBuildInfo.help)
            .Register(registry)
            .Add({{"version", VELK_SERVE_VERSION}})
            .Set(1);
        const auto started =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
        prom::BuildGauge()
            .Name(kStartTime.name)
            .Help(kStartTime.help)
            .Register(registry)
            .Add({})
            .Set(started.count());
        // A labelled series is absent from the output until it is added, so the known outcomes,
        // and the refusal reasons after them, are shown at 0 before the first one is counted.
        for (const char *outcome : kReadOutcomes)
            reads.Add({{"outcome", outcome}});
        for (const char *reason : kRefusalReasons)
            refusals.Add({{"reason", reason}});
    }

    // Must stay the first member: members are initialized in the order they are declared, and the
    // ones below register themselves here.
    prom::Registry registry;
    prom::Family<prom::Counter> &reads =
        prom::BuildCounter().Name(kReads.name).Help(kReads.help).Register(registry);
    prom::Histogram &durations =
        prom::BuildHistogram()
            .Name(kReadDuration.name)
            .Help(kReadDuration.help)
            .Register(registry)
            .Add({}, prom::Histogram::BucketBoundaries(std::begin(kReadDurationBuckets),
                                                       std::end(kReadDurationBuckets)));
    prom::Family<prom::Counter> &refusals =
        prom::BuildCounter().Name(kRefused.name).Help(kRefused.help).Register(registry);
    prom::Counter &receipts =
        prom::BuildCounter().Name(kReceipts.name).Help(kReceipts.help).Register(registry).Add({});
    prom::Gauge &connected = prom::BuildGauge()
                                 .Name(kReaderConnected.name)
                                 .Help(kReaderConnected.help)
                                 .Register(registry)
                                 .Add({});
    prom::Gauge &simulated = prom::BuildGauge()
                                 .Name(kReaderSimulated.name)
                                 .Help(kReaderSimulated.help)
                                 .Register(registry)
                                 .Add({});
    prom::Family<prom::Gauge> &ready =
        prom::BuildGauge().Name(kReady.name).Help(kReady.help).Register(registry);
    // The gauge starts at 0, so the service shows as not ready until set_ready replaces this
    // series.
    prom::Gauge *readyNow = &ready.Add({{"reason", "reader_unavailable"}});
    // Guards readyNow and the swap of its series. The other updates take no lock here, as the
    // library's counters, gauges and histograms can be updated from several threads.
    std::mutex readyLock;
    prom::Gauge &listeners = prom::BuildGauge()
                                 .Name(kEventListeners.name)
                                 .Help(kEventListeners.help)
                                 .Register(registry)
                                 .Add({});
};

Metrics &metrics()
{
    static Metrics instance;
    return instance;
}

// Made with the process, so that process_start_time_seconds is the start.
[[maybe_unused]] const Metrics &g_startNow = metrics();

} // namespace

void count_read(std::string_view outcome, std::chrono::duration<double> took)
{
    Metrics &all = metrics();
    // Add returns the existing counter when the labels are already there, so this finds the series
    // made at the start. An outcome outside kReadOutcomes gets a series of its own.
    all.reads.Add({{"outcome", std::string(outcome)}}).Increment();
    all.durations.Observe(took.count());
}

void count_refusal(std::string_view reason)
{
    metrics().refusals.Add({{"reason", std::string(reason)}}).Increment();
}

void count_receipt() { metrics().receipts.Increment(); }

void set_reader_connected(bool connected) { metrics().connected.Set(connected ? 1 : 0); }

void set_reader_simulated(bool simulated) { metrics().simulated.Set(simulated ? 1 : 0); }

void set_event_listeners(std::size_t listeners)
{
    metrics().listeners.Set(static_cast<double>(listeners));
}

void set_ready(std::string_view reason)
{
    // Removal has to come before Add. If the reason is the same as before, Add would return the
    // very gauge that readyNow points to, and removing it afterwards would leave the pointer
    // dangling.
    Metrics &all = metrics();
    const std::lock_guard<std::mutex> guard(all.readyLock);
    // One series, whose label says why: the old one goes.
    all.ready.Remove(all.readyNow);
    all.readyNow = &all.ready.Add({{"reason", std::string(reason)}});
    // Only the reason "none" gives 1; any other leaves the series at 0 with the reason in its
    // label.
    all.readyNow->Set(reason == "none" ? 1 : 0);
}

std::string metrics_text()
{
    return prom::TextSerializer().Serialize(metrics().registry.Collect());
}

} // namespace velk::serve
