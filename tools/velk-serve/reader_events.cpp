#include "reader_events.hpp"

#include "service_log.hpp"

namespace velk::serve {

void log_reader_event(ReaderEvent event, const std::string &detail)
{
    switch (event) {
    case ReaderEvent::libraryMissing:
        log_event("cannot read cards: " + detail);
        return;
    case ReaderEvent::libraryLoaded:
        log_event("library loaded from " + detail);
        return;
    case ReaderEvent::simulatedReader:
        log_event("warning: simulated reader (" + detail +
                  "): every read answers a sample card, never a real one; on a counter PC "
                  "install the reader vendor's library in its place");
        return;
    case ReaderEvent::connected:
    case ReaderEvent::disconnected:
        return; // the reader's own lines say so
    }
}

} // namespace velk::serve
