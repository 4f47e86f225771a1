#include "reader_line.hpp"

#include <algorithm>
#include <chrono>

namespace velk::serve {
namespace {

// A read in line behind one that waits for a card gives up after this,
// whatever its wait_ms: that card may not come for a minute.
constexpr std::chrono::seconds kBehindCardWait{2};

} // namespace

bool LineWait::join_line(std::string &key, std::size_t cap)
{
    if (!readsInLine_.admit(key, cap))
        return false;
    place_ = std::move(key);
    return true;
}

Clock::time_point LineWait::begin(Clock::time_point arrived, Clock::duration turnWait)
{
    turn_ = std::make_shared<Turn>();
    deadline_ = arrived + turnWait;
    return arrived + (place_ ? std::min<Clock::duration>(turnWait, kBehindCardWait) : turnWait);
}

std::optional<Clock::time_point> LineWait::next_look() const
{
    if (!answered_ && place_ && Clock::now() < deadline_ && !reader_.waiting_for_card())
        return std::min(Clock::now() + kBehindCardWait, deadline_);
    return std::nullopt;
}

bool LineWait::end()
{
    if (answered_)
        return false;
    answered_ = true;
    if (place_)
        readsInLine_.release(*place_);
    place_.reset();
    timer_.cancel();
    return true;
}

} // namespace velk::serve
