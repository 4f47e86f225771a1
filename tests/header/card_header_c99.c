/* Included first and alone: the card core's header needs nothing before
   it (it brings VelkDecompose.h for CardRecord). */
#include "VelkCard.h"

/* The structs an application fills are plain C of fixed size. */
int velk_card_header_c99_sizes(void);
int velk_card_header_c99_sizes(void)
{
    VelkCardCheck checks[VELK_CARD_CHECK_COUNT] = {{0}};
    VelkCardVerdict verdict = {0};
    VelkCardDate date = {0};
    return (int)sizeof checks + (int)sizeof verdict + (int)sizeof date + checks[0].result;
}
