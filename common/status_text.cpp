#include "status_text.hpp"

#include "VelkDecompose.h"
#include "moxsim.h"

namespace velk::support {
namespace {

struct StatusText {
    std::int32_t status;
    const char *text;
};

constexpr StatusText kStatusTexts[] = {
    {VELK_OK, "success"},
    {VELK_CARD_FOUND, "card found"},
    {VELK_ERR_ARGUMENT, "null argument or read mode not 0 or 1"},
    {VELK_ERR_GENDER, "gender code not \"0\" to \"3\" or \"9\""},
    {VELK_ERR_NATION, "nation code not \"01\" to \"56\""},
    {VELK_ERR_PREVIOUS_NUMBER, "previous card number cannot be rebuilt"},
    {VELK_ERR_DECODER_MISSING, "photo decoder library or its unpack not found"},
    {VELK_ERR_DECODER_FAILED, "photo decoder failed"},
    {MOXSIM_ERR_PORT_INVALID, "port number not served by the reader"},
    {MOXSIM_ERR_PORT_NOT_OPEN, "port not open"},
    {MOXSIM_ERR_PORT_BUSY, "port already open"},
    {MOXSIM_ERR_BAUD_INVALID, "baud rate not supported"},
    {MOXSIM_ERR_NULL_BUFFER, "reader given a null buffer"},
    {MOXSIM_ERR_CARD_FILE, "simulated card file unusable"},
    {MOXSIM_ERR_NOT_SELECTED, "no card selected"},
    {MOXSIM_NO_CARD, "no card on the reader"},
    {MOXSIM_ERR_NOT_FOUND, "no card found to select"},
};

} // namespace

const char *status_text(std::int32_t status)
{
    for (const StatusText &entry : kStatusTexts)
        if (entry.status == status)
            return entry.text;
    return "reader status";
}

} // namespace velk::support
