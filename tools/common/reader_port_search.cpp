#include "reader_port_search.hpp"

namespace velk::tools {
namespace {

// Opens `port` and asks the security module; the port stays open only
// when the reader answered. The status is the failing call's.
std::int32_t try_port(const ReaderCalls &calls, std::int32_t port)
{
    const std::int32_t opened = calls.openPort(port, 0);
    if (opened != VELK_OK)
        return opened; // nothing was opened
    const std::int32_t answered = calls.getSamStatus(port, 0);
    if (answered != VELK_OK)
        calls.closePort(port, 0);
    return answered;
}

} // namespace

std::array<std::int32_t, 32> reader_search_ports()
{
    std::array<std::int32_t, 32> ports{};
    for (std::size_t index = 0; index < 16; ++index) {
        ports[index] = 1001 + static_cast<std::int32_t>(index);
        ports[16 + index] = 1 + static_cast<std::int32_t>(index);
    }
    return ports;
}

PortSearch find_reader_port(const ReaderCalls &calls)
{
    PortSearch search;
    bool first = true;
    for (const std::int32_t port : reader_search_ports()) {
        const std::int32_t status = try_port(calls, port);
        if (status == VELK_OK) {
            search.port = port;
            return search;
        }
        if (first)
            search.status = status;
        first = false;
    }
    return search;
}

std::vector<std::int32_t> scan_reader_ports(const ReaderCalls &calls)
{
    std::vector<std::int32_t> found;
    for (const std::int32_t port : reader_search_ports()) {
        if (try_port(calls, port) == VELK_OK) {
            calls.closePort(port, 0);
            found.push_back(port);
        }
    }
    return found;
}

} // namespace velk::tools
