#include "port_claim.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace velk::moxsim {
namespace {

// The claim's name: the control file, made absolute so that two processes
// naming it from different folders meet, and the port. FNV-1a keeps the
// name short and free of the path's characters.
std::string claim_name(const std::string &controlFile, std::int32_t port)
{
    std::error_code ignored;
    const std::string path =
        std::filesystem::absolute(controlFile, ignored).lexically_normal().string();
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char text[64];
    std::snprintf(text, sizeof text, "moxsim-port-%016llx-%d",
                  static_cast<unsigned long long>(hash), port);
    return text;
}

} // namespace

PortClaim::PortClaim(PortClaim &&other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

PortClaim &PortClaim::operator=(PortClaim &&other) noexcept
{
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

#ifdef _WIN32

// A named event, which the system drops with the last handle: with the
// process that held it, however it ended. Global, so that a service in
// session 0 and a program on the desktop meet; Local where Global is
// refused.
bool PortClaim::take(const std::string &controlFile, std::int32_t port)
{
    release();
    if (controlFile.empty())
        return true;
    const std::string name = claim_name(controlFile, port);
    for (const char *space : {"Global\\", "Local\\"}) {
        const std::string full = space + name;
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, full.c_str());
        if (event == nullptr)
            continue;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(event);
            return false;
        }
        handle_ = event;
        return true;
    }
    return true;
}

void PortClaim::release()
{
    if (handle_ != kNone)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = kNone;
}

#else

// A socket bound to a name in Linux's abstract namespace: no file to leave
// behind or to be refused by another user's permissions, and the system
// frees the name with the process, however it ended.
bool PortClaim::take(const std::string &controlFile, std::int32_t port)
{
    release();
    if (controlFile.empty())
        return true;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // a sandbox without local sockets: nothing to hold
    const std::string name = claim_name(controlFile, port);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size()); // sun_path[0] == 0: abstract
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        const bool taken = errno == EADDRINUSE;
        close(fd);
        return !taken;
    }
    handle_ = fd;
    return true;
}

void PortClaim::release()
{
    if (handle_ != kNone)
        close(handle_);
    handle_ = kNone;
}

#endif

} // namespace velk::moxsim
