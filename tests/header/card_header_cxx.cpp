// The card core's header in C++: included first and alone.
#include "VelkCard.h"

static_assert(sizeof(VelkCardValidity) == 12, "three int32_t, no padding");
static_assert(sizeof(VelkCardDate) == 16, "four int32_t, no padding");
