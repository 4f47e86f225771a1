// What the service notices about the reader and its library, as it
// happens: the one place where each of these moments is known, so that
// whatever keeps track of them (the log, and whatever an administrator
// watches) listens here instead of in the reader's code.
#ifndef VELK_SERVE_READER_EVENTS_HPP
#define VELK_SERVE_READER_EVENTS_HPP

#include <functional>
#include <string>

namespace velk::serve {

enum class ReaderEvent {
    libraryMissing,  // the reader library (or the library) does not load; detail: what was
                     // looked for where. Told again only after it loaded in between.
    libraryLoaded,   // detail: the library's file
    simulatedReader, // the reader library is the stand-in; detail: its file
    connected,       // the reader's port opened and the reader answers; detail: the port
    disconnected,    // the reader stopped answering and its port was closed; detail: the port
};

// Called on the thread that noticed (the reader's, or the main thread at
// start); it must not block for long.
using ReaderEventSink = std::function<void(ReaderEvent event, const std::string &detail)>;

// The log's way of telling them.
void log_reader_event(ReaderEvent event, const std::string &detail);

// The service's sink: the log, the system's log (Application log, journal)
// and the metrics. The reader's connection reaches the last two only when
// it changes, however often the reader's code says it.
ReaderEventSink service_reader_events();

} // namespace velk::serve

#endif
