#include "card_events.hpp"

namespace velk::serve {
namespace {

std::string event(const char *name, const char *state)
{
    return std::string("event: ") + name + "\ndata: {\"state\":\"" + state + "\"}\n\n";
}

std::string reader_event(bool connected)
{
    return event("reader", connected ? "connected" : "disconnected");
}

std::string card_event(bool present) { return event("card", present ? "placed" : "removed"); }

} // namespace

std::string events_for(WatchState &known, const Sighting &seen)
{
    std::string events;
    if (known.connected != seen.connected) {
        known.connected = seen.connected;
        events += reader_event(seen.connected);
    }
    if (!seen.connected) {
        // Nothing can be said of a card on a reader that is gone; when the
        // reader is back, its card is announced afresh.
        known.cardPresent.reset();
        known.serial.reset();
        return events;
    }
    const bool swapped = known.cardPresent == true && seen.cardPresent && seen.serial &&
                         known.serial && *known.serial != *seen.serial;
    if (swapped)
        events += card_event(false);
    if (known.cardPresent != seen.cardPresent || swapped) {
        known.cardPresent = seen.cardPresent;
        events += card_event(seen.cardPresent);
    }
    if (!seen.cardPresent)
        known.serial.reset();
    else if (seen.serial)
        known.serial = seen.serial; // a look that got no bytes keeps the last
    return events;
}

std::string events_of(const WatchState &known)
{
    std::string events;
    if (known.connected)
        events += reader_event(*known.connected);
    if (known.cardPresent)
        events += card_event(*known.cardPresent);
    return events;
}

} // namespace velk::serve
