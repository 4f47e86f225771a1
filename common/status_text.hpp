// What each status value means, for messages of the tools and tests.
#ifndef VELK_COMMON_STATUS_TEXT_HPP
#define VELK_COMMON_STATUS_TEXT_HPP

#include <cstddef>
#include <cstdint>

namespace velk::support {

struct StatusText {
    std::int32_t status;
    const char *text;
};

// The meaning of a status value of VelkDecompose, else of a reader
// library's value listed in `readerTexts`; "reader status" for a value
// neither defines. The reader's values are its own, so whoever knows the
// reader in use passes them in.
const char *status_text(std::int32_t status, const StatusText *readerTexts,
                        std::size_t readerTextCount);

template <std::size_t N>
const char *status_text(std::int32_t status, const StatusText (&readerTexts)[N])
{
    return status_text(status, readerTexts, N);
}

} // namespace velk::support

#endif
