#include "connection_limits.hpp"

#include <algorithm>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace velk::serve {

Caps caps_for_file_limit()
{
    Caps caps;
#ifndef _WIN32
    // A service started by hand inherits a soft limit of 1024 (systemd's
    // unit sets its own): taken as high as the hard limit lets it.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return caps;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWantedFileLimit) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY
                              ? kWantedFileLimit
                              : std::min<rlim_t>(limit.rlim_max, kWantedFileLimit);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur != RLIM_INFINITY) {
        const auto files = static_cast<std::size_t>(limit.rlim_cur);
        const std::size_t room = files > 2 * kReservedFiles ? files - kReservedFiles : files / 2;
        caps.connections = std::clamp<std::size_t>(room, 8, kMaxConnections);
    }
#endif
    // Listeners never take more than half: reads always find room.
    caps.listeners = std::min(kMaxListeners, caps.connections / 2);
    caps.listenersPerOrigin = std::min(kMaxListenersPerOrigin, caps.listeners);
    // Reads in line never take more than a quarter.
    caps.readsInLine = std::clamp<std::size_t>(caps.connections / 4, 1, kMaxReadsInLine);
    return caps;
}

ConnectionTable::Id ConnectionTable::add(std::function<void()> close)
{
    const Id id = ++nextId_;
    entries_.emplace(id, Entry{std::move(close), true, ++clock_});
    return id;
}

void ConnectionTable::remove(Id id) { entries_.erase(id); }

void ConnectionTable::set_idle(Id id, bool idle)
{
    const auto entry = entries_.find(id);
    if (entry == entries_.end())
        return;
    if (idle && !entry->second.idle)
        entry->second.idleSince = ++clock_;
    entry->second.idle = idle;
}

void ConnectionTable::lower_cap(std::size_t cap) { cap_ = std::max<std::size_t>(cap, 1); }

bool ConnectionTable::close_oldest_idle()
{
    auto oldest = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
        if (entry->second.idle &&
            (oldest == entries_.end() || entry->second.idleSince < oldest->second.idleSince))
            oldest = entry;
    if (oldest == entries_.end())
        return false;
    // Out of the table before it is closed: closing may come back here.
    const std::function<void()> close = std::move(oldest->second.close);
    entries_.erase(oldest);
    close();
    return true;
}

bool Quota::admit(const std::string &key, std::size_t cap)
{
    if (count_ >= total_ || count(key) >= cap)
        return false;
    ++byKey_[key];
    ++count_;
    return true;
}

void Quota::release(const std::string &key)
{
    const auto entry = byKey_.find(key);
    if (entry == byKey_.end())
        return;
    --count_;
    if (--entry->second == 0)
        byKey_.erase(entry);
}

std::size_t Quota::count(const std::string &key) const
{
    const auto entry = byKey_.find(key);
    return entry == byKey_.end() ? 0 : entry->second;
}

ListenerQuota::ListenerQuota(std::size_t total, std::size_t perOrigin,
                             const std::vector<std::string> &configured)
    : quota_(total), perOrigin_(perOrigin), configured_(configured)
{
    // An equal part for each configured origin and one for the rest.
    if (!configured_.empty())
        share_ = std::min(perOrigin_, total / (configured_.size() + 1));
}

std::size_t ListenerQuota::others_unused_shares(const std::string &origin) const
{
    std::size_t unused = 0;
    for (const std::string &other : configured_)
        if (other != origin)
            unused += share_ - std::min(share_, quota_.count(other));
    return unused;
}

bool ListenerQuota::admit(const std::string &origin)
{
    const bool ownShare =
        std::find(configured_.begin(), configured_.end(), origin) != configured_.end() &&
        quota_.count(origin) < share_;
    if (!ownShare &&
        quota_.total() - std::min(quota_.total(), quota_.count()) <= others_unused_shares(origin))
        return false;
    return quota_.admit(origin, perOrigin_);
}

} // namespace velk::serve
