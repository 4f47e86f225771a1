#include "card_events.hpp"

namespace velk::serve {
namespace {

std::string event(const char *name, const char *state, const std::string &more = {})
{
    return std::string("event: ") + name + "\ndata: {\"state\":\"" + state + "\"" + more + "}\n\n";
}

std::string reader_event(bool connected)
{
    return event("reader", connected ? "connected" : "disconnected");
}

// The card's placement rides along, so that a page can tell which card
// an event is about.
std::string card_event(bool present, std::uint64_t placement)
{
    return event("card", present ? "placed" : "removed",
                 placement == 0 ? std::string() : ",\"placement\":" + std::to_string(placement));
}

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
        events += card_event(false, known.placement);
    if (known.cardPresent != seen.cardPresent || swapped) {
        known.cardPresent = seen.cardPresent;
        // A card removed is the one placed last.
        events += card_event(seen.cardPresent, seen.cardPresent ? seen.placement : known.placement);
    }
    known.placement = seen.cardPresent ? seen.placement : 0;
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
        events += card_event(*known.cardPresent, known.placement);
    return events;
}

} // namespace velk::serve
