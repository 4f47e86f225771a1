// GET /v1/events: the listeners, and each one's never-ending answer. All
// on the network thread: no locks.
#ifndef VELK_SERVE_EVENT_STREAM_HPP
#define VELK_SERVE_EVENT_STREAM_HPP

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "card_events.hpp"
#include "card_reader.hpp"
#include "connection_limits.hpp"

namespace velk::serve {

class EventStream;

// The listeners of GET /v1/events: while there is one, the reader is
// watched, and each change it shows goes to all.
class EventHub {
public:
    EventHub(boost::asio::io_context &io, CardReader &reader) : reader_(reader), keepAlive_(io) {}

    // A new listener, told at once where things stand (nothing while the
    // first look at the reader is still to come).
    std::uint64_t join(const std::shared_ptr<EventStream> &listener);
    void leave(std::uint64_t id);
    void on_sighting(const Sighting &seen);

private:
    void broadcast(const std::string &text);
    void keep_alive_later();

    CardReader &reader_;
    boost::asio::steady_timer keepAlive_;
    std::map<std::uint64_t, std::weak_ptr<EventStream>> listeners_;
    std::uint64_t nextId_ = 0;
    WatchState known_;
};

// One listener's answer on its connection: the header, then events as
// they come, until either side hangs up.
class EventStream {
public:
    EventStream(boost::beast::tcp_stream &stream, EventHub &hub, ListenerQuota &quota)
        : stream_(stream), hub_(hub), quota_(quota)
    {
    }

    // A place among the listeners for `origin` ("" for a program on this
    // computer); false, and logged, when it has none.
    bool admit(std::string origin);
    // Writes `header` and joins the hub. `self` is this stream, owned
    // with its connection; `close` ends that connection, once the stream
    // ended.
    void start(const std::string &header, const std::shared_ptr<EventStream> &self,
               std::function<void()> close);
    // Sends an event to this listener.
    void push(const std::string &text);

private:
    void write_next();
    void watch_for_end();
    void end();

    boost::beast::tcp_stream &stream_;
    EventHub &hub_;
    ListenerQuota &quota_;
    std::weak_ptr<EventStream> self_;
    std::function<void()> close_;
    std::deque<std::string> outbox_;
    std::array<char, 256> scratch_{};
    std::uint64_t id_ = 0;
    bool ended_ = false;
    bool listening_ = false; // counted by the listener quota
    std::string origin_;     // "" for a program on this computer
};

} // namespace velk::serve

#endif
