/*
 * Looks a status number up in two tables in turn, the fixed one here and then the one the caller
 * passes, and gives a generic text when neither has it. The caller can therefore print the result
 * without a null check.
 */
#include "status_text.hpp"

#include <iterator>

#include "VelkDecompose.h"

namespace velk::support {
namespace {

constexpr StatusText kStatusTexts[] = {
    {VELK_OK, "success"},
    {VELK_CARD_FOUND, "card found"},
    {VELK_ERR_ARGUMENT, "null argument or read mode not 0 or 1"},
    {VELK_ERR_GENDER, "gender code not \"0\" to \"3\" or \"9\""},
    {VELK_ERR_NATION, "nation code not \"01\" to \"56\""},
    {VELK_ERR_PREVIOUS_NUMBER, "previous card number cannot be rebuilt"},
    {VELK_ERR_DECODER_MISSING, "photo decoder library or its unpack not found"},
    {VELK_ERR_DECODER_FAILED, "photo decoder failed"},
};

const char *find_text(std::int32_t status, const StatusText *texts, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (texts[i].status == status)
            return texts[i].text;
    // Null means "not in this table" and sends status_text on to its next choice.
    return nullptr;
}

} // namespace

const char *status_text(std::int32_t status, const StatusText *readerTexts,
                        std::size_t readerTextCount)
{
    // This table goes first, so a reader entry that reuses one of its numbers is never reached.
    if (const char *text = find_text(status, kStatusTexts, std::size(kStatusTexts)))
        return text;
    if (const char *text = find_text(status, readerTexts, readerTextCount))
        return text;
    return "reader status";
}

} // namespace velk::support
