/* Included first and alone: the header needs nothing before it. */
#include "VelkDecompose.h"

/* Applications declare the record themselves and index it by hand. */
int velk_header_c99_record_size(void);
int velk_header_c99_record_size(void)
{
    CardRecord record = {0};
    return (int)sizeof record + (int)record.cardKind;
}
