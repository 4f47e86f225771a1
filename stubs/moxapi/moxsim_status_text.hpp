// What the simulated reader's status values mean, every one it can give,
// for the messages of tools run against it; the card core's
// velk_card_status_text answers with them, for the tools and the bindings.
// Header only: the core names these values without linking the simulated
// reader, which a real reader library may replace.
#ifndef VELK_MOXSIM_STATUS_TEXT_HPP
#define VELK_MOXSIM_STATUS_TEXT_HPP

#include "moxsim.h"
#include "status_text.hpp"

namespace velk::moxsim {

inline constexpr support::StatusText kStatusTexts[] = {
    {MOXSIM_ERR_PORT_INVALID, "port number not served by the reader"},
    {MOXSIM_ERR_PORT_NOT_OPEN, "port not open"},
    {MOXSIM_ERR_PORT_BUSY, "port already open"},
    {MOXSIM_ERR_BAUD_INVALID, "baud rate not supported"},
    {MOXSIM_ERR_NULL_BUFFER, "reader given a null buffer"},
    {MOXSIM_ERR_CARD_FILE, "simulated card file unusable"},
    {MOXSIM_ERR_NOT_SELECTED, "no card selected"},
    {MOXSIM_NO_CARD, "no card on the reader"},
    {MOXSIM_ERR_NOT_FOUND, "no card found to select"},
    {MOXSIM_ERR_NO_READER, "no reader answers (unplugged?)"},
};

} // namespace velk::moxsim

#endif
