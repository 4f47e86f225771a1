#include "reader_events.hpp"

#include <atomic>
#include <memory>

#include "messages.hpp"
#include "service_events.hpp"
#include "service_log.hpp"
#include "service_metrics.hpp"

namespace velk::serve {

void log_reader_event(ReaderEvent event, const std::string &detail)
{
    switch (event) {
    case ReaderEvent::libraryMissing:
        log_event(tools::trf("cannot read cards: {0}", {detail}));
        return;
    case ReaderEvent::libraryLoaded:
        log_event(tools::trf("library loaded from {0}", {detail}));
        return;
    case ReaderEvent::simulatedReader:
        log_event(tools::trf("warning: simulated reader ({0}): every read answers a sample card, "
                             "never a real one; on a counter PC install the reader vendor's "
                             "library in its place",
                             {detail}));
        return;
    case ReaderEvent::connected:
    case ReaderEvent::disconnected:
        return; // the reader's own lines say so
    }
}

namespace {

enum class Connection { unknown, connected, disconnected };

void report_connection(std::atomic<Connection> &last, ReaderEvent event, const std::string &detail)
{
    const bool connected = event == ReaderEvent::connected;
    const Connection now = connected ? Connection::connected : Connection::disconnected;
    if (last.exchange(now) == now)
        return;
    set_reader_connected(connected);
    report_event(connected ? ServiceEvent::readerConnected : ServiceEvent::readerDisconnected,
                 detail);
}

} // namespace

ReaderEventSink service_reader_events()
{
    auto last = std::make_shared<std::atomic<Connection>>(Connection::unknown);
    return [last](ReaderEvent event, const std::string &detail) {
        log_reader_event(event, detail);
        switch (event) {
        case ReaderEvent::libraryMissing:
            report_event(ServiceEvent::readerLibraryMissing, detail);
            return;
        case ReaderEvent::libraryLoaded:
            return;
        case ReaderEvent::simulatedReader:
            set_reader_simulated(true);
            report_event(ServiceEvent::simulatedReader, detail);
            return;
        case ReaderEvent::connected:
        case ReaderEvent::disconnected:
            report_connection(*last, event, detail);
            return;
        }
    };
}

} // namespace velk::serve
