// Finding the card reader by itself: a reader sits on whichever USB port
// it was plugged into, so the tools can try every port where one may be.
#ifndef VELK_TOOLS_READER_PORT_SEARCH_HPP
#define VELK_TOOLS_READER_PORT_SEARCH_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "VelkDecompose.h"

namespace velk::tools {

// The three reader functions a search calls: the library's exports for a
// tool linked against it, or the same exports found at run time
// (velk-doctor, which loads the library itself).
struct ReaderCalls {
    StatusCode(VELK_CALL *openPort)(std::int32_t port, std::int32_t flag);
    StatusCode(VELK_CALL *closePort)(std::int32_t port, std::int32_t flag);
    StatusCode(VELK_CALL *getSamStatus)(std::int32_t port, std::int32_t flag);
};

// Inline, so that only the tools that take the exports refer to them.
inline ReaderCalls library_reader_calls()
{
    return {&VELK_OpenPort, &VELK_ClosePort, &VELK_GetSAMStatus};
}

// The ports tried, in order: the desktop USB ports 1001 to 1016, then the
// serial ports 1 to 16.
std::array<std::int32_t, 32> reader_search_ports();

struct PortSearch {
    std::optional<std::int32_t> port; // where a reader answered, left open
    std::int32_t status = 0;          // when none did: how 1001, the first tried, failed
};

// Opens each port in turn and asks for the security module's status; the
// first port that answers is left open and returned, every other port
// tried is closed again.
PortSearch find_reader_port(const ReaderCalls &calls = library_reader_calls());

// Every port where a reader answers; each is closed again.
std::vector<std::int32_t> scan_reader_ports(const ReaderCalls &calls = library_reader_calls());

} // namespace velk::tools

#endif
