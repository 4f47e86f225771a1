// The reader operations the library offers under its own names, and the
// combined find-and-select.

#include "VelkDecompose.h"
#include "moxapi.h"

#include "../platform/foreign_call.hpp"

static_assert(VELK_CARD_INFO_SIZE == MOX_CARD_INFO_SIZE);
static_assert(VELK_SAM_ID_SIZE == MOX_SAM_ID_SIZE);

using velk::platform::call_outside;

extern "C" {

StatusCode VELK_CALL VELK_OpenPort(int32_t port, int32_t flag)
{
    return call_outside(MOX_OpenPort, port, flag);
}

StatusCode VELK_CALL VELK_ClosePort(int32_t port, int32_t flag)
{
    return call_outside(MOX_ClosePort, port, flag);
}

StatusCode VELK_CALL VELK_GetCOMBaud(int32_t port, uint32_t *baud, int32_t flag)
{
    return call_outside(MOX_GetCOMBaud, port, baud, flag);
}

StatusCode VELK_CALL VELK_SetCOMBaud(int32_t port, uint32_t currentBaud, uint32_t newBaud,
                                     int32_t flag)
{
    return call_outside(MOX_SetCOMBaud, port, currentBaud, newBaud, flag);
}

StatusCode VELK_CALL VELK_ResetSAM(int32_t port, int32_t flag)
{
    return call_outside(MOX_ResetSAM, port, flag);
}

StatusCode VELK_CALL VELK_GetSAMStatus(int32_t port, int32_t flag)
{
    return call_outside(MOX_GetSAMStatus, port, flag);
}

StatusCode VELK_CALL VELK_GetSAMIDToStr(int32_t port, char *samId, int32_t flag)
{
    return call_outside(MOX_GetSAMIDToStr, port, samId, flag);
}

StatusCode VELK_CALL VELK_StartFindIDCard(int32_t port, uint8_t *info, int32_t flag)
{
    return call_outside(MOX_StartFindIDCard, port, info, flag);
}

StatusCode VELK_CALL VELK_SelectIDCard(int32_t port, uint8_t *info, int32_t flag)
{
    return call_outside(MOX_SelectIDCard, port, info, flag);
}

StatusCode VELK_CALL VELK_FindIDCard(int32_t port)
{
    // What the reader reports about the card here is of no use to the
    // caller; it only needs to know whether a card is ready.
    uint8_t found[MOX_CARD_INFO_SIZE] = {};
    const StatusCode status = call_outside(MOX_StartFindIDCard, port, found, 0);
    if (status != VELK_CARD_FOUND)
        return status;
    uint8_t selected[MOX_CARD_INFO_SIZE] = {};
    return call_outside(MOX_SelectIDCard, port, selected, 0);
}

} // extern "C"
