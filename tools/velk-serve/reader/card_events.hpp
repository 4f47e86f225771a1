// The card events of GET /v1/events: what the service last saw of the
// reader, and the Server-Sent Events that tell a listener of a change.
// Events say whether a reader is there and whether a card lies on it,
// never anything read from the card.
#ifndef VELK_SERVE_CARD_EVENTS_HPP
#define VELK_SERVE_CARD_EVENTS_HPP

#include <optional>
#include <string>

#include "card_reader.hpp"

namespace velk::serve {

// What the listeners were last told; nothing while it is not known (no
// one listened, or the card while the reader is gone).
struct WatchState {
    std::optional<bool> connected;
    std::optional<bool> cardPresent;
    // What the selection wrote for the card on the reader, when it did:
    // other bytes are another card, even when no look saw the reader empty.
    // Never sent: the events carry nothing that tells one card from another.
    std::optional<CardSerial> serial;
    std::uint64_t placement = 0; // of the card on the reader (Sighting::placement)
};

// The first bytes of a stream: how soon a browser should come back after
// the connection is lost.
constexpr const char *kStreamStart = "retry: 1000\n\n";

// A comment line that keeps a quiet connection from being dropped.
constexpr const char *kKeepAlive = ": keep-alive\n\n";

// The events that take `known` to what `seen` shows (the reader's before
// the card's), and `known` updated; empty when nothing changed. A card
// swapped for another between two looks is "removed" then "placed".
std::string events_for(WatchState &known, const Sighting &seen);

// The events that tell a new listener where things stand.
std::string events_of(const WatchState &known);

} // namespace velk::serve

#endif
