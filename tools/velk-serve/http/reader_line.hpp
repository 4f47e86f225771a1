// A request's wait for its turn at the reader: a read's place in the
// line of reads, the Turn the reader takes it by, and the timer after
// which it gives up. All on the network thread.
#ifndef VELK_SERVE_READER_LINE_HPP
#define VELK_SERVE_READER_LINE_HPP

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "card_reader.hpp"
#include "connection_limits.hpp"

namespace velk::serve {

class LineWait {
public:
    LineWait(const boost::asio::any_io_executor &executor, Quota &readsInLine,
             const CardReader &reader)
        : timer_(executor), readsInLine_(readsInLine), reader_(reader)
    {
    }

    // A read's place in the line under `key`, within `cap` places for
    // that key; false when refused, else `key` is taken (moved from).
    bool join_line(std::string &key, std::size_t cap);

    // A new Turn, to be taken by `turnWait` after `arrived`; the time of
    // the first look (a read in line gives up sooner, see next_look).
    Clock::time_point begin(Clock::time_point arrived, Clock::duration turnWait);
    // When the wait goes on after a look: a read whose turn may come yet,
    // since the read ahead does not wait for a card.
    std::optional<Clock::time_point> next_look() const;
    // Calls `onLook` at `until`, unless the wait ended before.
    template <class OnLook> void look_at(Clock::time_point until, OnLook onLook)
    {
        timer_.expires_at(until);
        timer_.async_wait([onLook = std::move(onLook)](boost::system::error_code ec) {
            if (!ec)
                onLook();
        });
    }
    // False when the request was answered already (hung up, gave up);
    // else it is now, and its place is given up.
    bool end();
    // A new request on the connection, not answered yet.
    void reset() { answered_ = false; }

    bool answered() const { return answered_; }
    const std::shared_ptr<Turn> &turn() const { return turn_; }

private:
    boost::asio::steady_timer timer_;
    Quota &readsInLine_;
    const CardReader &reader_;
    std::shared_ptr<Turn> turn_;
    Clock::time_point deadline_;
    std::optional<std::string> place_; // a read's, in readsInLine
    bool answered_ = false;
};

} // namespace velk::serve

#endif
