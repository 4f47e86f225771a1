// How many connections and event listeners velk-serve holds at once, so
// that no local program and no page can take every file descriptor and
// shut the others out. All on the network thread: no locks.
#ifndef VELK_SERVE_CONNECTION_LIMITS_HPP
#define VELK_SERVE_CONNECTION_LIMITS_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velk::serve {

// The caps at a soft limit of open files of 4096 or more; a lower limit
// lowers them, keeping kReservedFiles for the service's own files.
constexpr std::size_t kMaxConnections = 512;
constexpr std::size_t kMaxListeners = 256;
constexpr std::size_t kMaxListenersPerOrigin = 32;
// Reads in the reader's line (the one at the reader included), in all,
// from one origin, and from one address without an origin (a program on
// this computer): below the connections, so that reads parked in the
// line never fill the table. An origin's share is above what its pages
// can send at once (a browser opens 6 connections to one address, and
// each tab in automatic mode reads a card placed).
constexpr std::size_t kMaxReadsInLine = 128;
constexpr std::size_t kMaxReadsPerOrigin = 16;
constexpr std::size_t kMaxReadsPerSource = 64;
constexpr std::size_t kReservedFiles = 64;
constexpr std::size_t kWantedFileLimit = 4096;

struct Caps {
    std::size_t connections = kMaxConnections;
    std::size_t listeners = kMaxListeners;
    std::size_t listenersPerOrigin = kMaxListenersPerOrigin;
    std::size_t readsInLine = kMaxReadsInLine;
};

// Raises the soft limit of open files towards kWantedFileLimit (as far as
// the hard limit lets it) and gives the caps that fit the limit in effect.
Caps caps_for_file_limit();

// The open connections. Each is idle while it waits for a request (a new
// connection, or one kept alive between requests); when the table is full
// the one idle longest makes way for the next.
class ConnectionTable {
public:
    using Id = std::uint64_t;

    explicit ConnectionTable(std::size_t cap) : cap_(cap) {}

    // A new connection, idle; `close` ends it.
    Id add(std::function<void()> close);
    // Idempotent: a connection closed twice leaves once.
    void remove(Id id);
    void set_idle(Id id, bool idle);

    bool full() const { return entries_.size() >= cap_; }
    std::size_t size() const { return entries_.size(); }
    std::size_t cap() const { return cap_; }
    // What the system can give when it ran out of descriptors below the cap.
    void lower_cap(std::size_t cap);

    // Closes the connection idle the longest; false when none is idle.
    bool close_oldest_idle();

private:
    struct Entry {
        std::function<void()> close;
        bool idle = true;
        std::uint64_t idleSince = 0; // a sequence number, lower is older
    };
    std::size_t cap_;
    std::map<Id, Entry> entries_;
    Id nextId_ = 0;
    std::uint64_t clock_ = 0;
};

// How many of something each key may hold at once, and all together.
class Quota {
public:
    explicit Quota(std::size_t total) : total_(total) {}
    // False when `key` has `cap` already, or all have the total.
    bool admit(const std::string &key, std::size_t cap);
    void release(const std::string &key);
    std::size_t count() const { return count_; }
    std::size_t count(const std::string &key) const;
    std::size_t total() const { return total_; }

private:
    std::size_t total_;
    std::size_t count_ = 0;
    std::map<std::string, std::size_t> byKey_;
};

// The event listeners, in total and per origin ("" for a program on this
// computer, which sends none). Each configured origin has a share of the
// total reserved for it: whoever else listens (another configured origin
// beyond its share, programs that send no origin or forge one) leaves the
// shares the others have not used.
class ListenerQuota {
public:
    ListenerQuota(std::size_t total, std::size_t perOrigin,
                  const std::vector<std::string> &configured = {});
    // False when the origin, or the service, has as many as it may.
    bool admit(const std::string &origin);
    void release(const std::string &origin) { quota_.release(origin); }

private:
    // The places the configured origins other than `origin` have reserved
    // and not taken.
    std::size_t others_unused_shares(const std::string &origin) const;

    Quota quota_;
    std::size_t perOrigin_;
    std::vector<std::string> configured_;
    std::size_t share_ = 0;
};

} // namespace velk::serve

#endif
