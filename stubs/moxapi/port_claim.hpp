// A port of the simulated reader held by this process, as a real reader is
// held by the one program that opened it: while one process holds a port,
// MOX_OpenPort in another answers MOXSIM_ERR_PORT_BUSY, the answer a
// program gets from a reader that velk-serve holds.
//
// Processes share one simulated reader when they share its control file
// (control_file_path): that is how velk-sim reaches them, so it is
// also what makes them hold one device. A process without one has a reader
// of its own, so that tests running side by side never meet.
#ifndef VELK_STUBS_MOXSIM_PORT_CLAIM_HPP
#define VELK_STUBS_MOXSIM_PORT_CLAIM_HPP

#include <cstdint>
#include <string>

namespace velk::moxsim {

class PortClaim {
public:
    PortClaim() = default;
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;
    PortClaim(PortClaim &&other) noexcept;
    PortClaim &operator=(PortClaim &&other) noexcept;
    ~PortClaim() { release(); }

    // Claims `port` of the reader of `controlFile` for this process; false
    // when another process holds it. Nothing to claim, and true, for an
    // empty `controlFile`, or where the system offers no way to claim.
    bool take(const std::string &controlFile, std::int32_t port);

    void release();

private:
#ifdef _WIN32
    using Handle = void *; // the named event's
    static constexpr Handle kNone = nullptr;
#else
    using Handle = int; // the bound socket's
    static constexpr Handle kNone = -1;
#endif
    Handle handle_ = kNone;
};

} // namespace velk::moxsim

#endif
