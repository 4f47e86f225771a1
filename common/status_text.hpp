// What each status value means, for messages of the tools and tests.
#ifndef VELK_COMMON_STATUS_TEXT_HPP
#define VELK_COMMON_STATUS_TEXT_HPP

#include <cstdint>

namespace velk::support {

// The meaning of a status value of VelkDecompose or of the simulated
// reader; "reader status" for a value neither defines.
const char *status_text(std::int32_t status);

} // namespace velk::support

#endif
