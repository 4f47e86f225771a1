#include "event_stream.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include "service_log.hpp"
#include "service_metrics.hpp"

namespace velk::serve {
namespace {

// An event stream carries a comment this often, so that nothing between
// the page and the service drops it as idle.
constexpr std::chrono::seconds kKeepAliveEvery{15};
// Writes an event listener may fall behind by before it is let go: one
// that stopped reading must not hold the service's memory.
constexpr std::size_t kMaxBacklog = 64;

} // namespace

std::uint64_t EventHub::join(const std::shared_ptr<EventStream> &listener)
{
    const std::uint64_t id = ++nextId_;
    listeners_.emplace(id, listener);
    if (listeners_.size() == 1) {
        reader_.set_watching(true);
        keep_alive_later();
    }
    log_event("events: " + std::to_string(listeners_.size()) + " listening");
    set_event_listeners(listeners_.size());
    const std::string events = events_of(known_);
    if (!events.empty())
        listener->push(events);
    return id;
}

void EventHub::leave(std::uint64_t id)
{
    if (listeners_.erase(id) == 0)
        return;
    log_event("events: " + std::to_string(listeners_.size()) + " listening");
    set_event_listeners(listeners_.size());
    if (!listeners_.empty())
        return;
    reader_.set_watching(false);
    keepAlive_.cancel();
    known_ = {}; // unwatched, the reader may change in any way
}

void EventHub::on_sighting(const Sighting &seen)
{
    if (listeners_.empty())
        return; // a look that was under way when the last listener left
    const std::string events = events_for(known_, seen);
    if (!events.empty())
        broadcast(events);
}

void EventHub::broadcast(const std::string &text)
{
    // A listener that fails a write leaves at once: go over a copy.
    std::vector<std::shared_ptr<EventStream>> listeners;
    for (const auto &entry : listeners_)
        if (std::shared_ptr<EventStream> listener = entry.second.lock())
            listeners.push_back(std::move(listener));
    for (const std::shared_ptr<EventStream> &listener : listeners)
        listener->push(text);
}

void EventHub::keep_alive_later()
{
    keepAlive_.expires_after(kKeepAliveEvery);
    keepAlive_.async_wait([this](boost::system::error_code ec) {
        if (ec || listeners_.empty())
            return;
        broadcast(kKeepAlive);
        keep_alive_later();
    });
}

bool EventStream::admit(std::string origin)
{
    origin_ = std::move(origin);
    if (!quota_.admit(origin_)) {
        log_event("events: refused a listener, " +
                  (origin_.empty() ? std::string("this computer's programs") : origin_) +
                  " or the service has as many as it may");
        return false;
    }
    listening_ = true;
    return true;
}

void EventStream::start(const std::string &header, const std::shared_ptr<EventStream> &self,
                        std::function<void()> close)
{
    self_ = self;
    close_ = std::move(close);
    stream_.expires_never();
    outbox_.push_back(header + kStreamStart);
    write_next();
    id_ = hub_.join(self);
    watch_for_end();
}

void EventStream::push(const std::string &text)
{
    if (ended_)
        return;
    if (outbox_.size() >= kMaxBacklog)
        return end();
    outbox_.push_back(text);
    if (outbox_.size() == 1)
        write_next();
}

void EventStream::write_next()
{
    boost::asio::async_write(stream_, boost::asio::buffer(outbox_.front()),
                             [self = self_.lock()](boost::system::error_code ec, std::size_t) {
                                 if (ec)
                                     return self->end();
                                 self->outbox_.pop_front();
                                 if (!self->outbox_.empty() && !self->ended_)
                                     self->write_next();
                             });
}

// A listener sends nothing after its request: anything that comes is
// ignored, and the end of its side ends the stream.
void EventStream::watch_for_end()
{
    stream_.async_read_some(boost::asio::buffer(scratch_),
                            [self = self_.lock()](boost::system::error_code ec, std::size_t) {
                                if (ec)
                                    return self->end();
                                self->watch_for_end();
                            });
}

void EventStream::end()
{
    if (ended_)
        return;
    ended_ = true;
    hub_.leave(id_);
    if (listening_)
        quota_.release(origin_);
    listening_ = false;
    close_();
}

} // namespace velk::serve
