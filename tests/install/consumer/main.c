/* Decodes a resident identity card's text block made here and prints
   what came back; exits 0 only for the expected record. */
#include <stdio.h>
#include <string.h>

#include <VelkDecompose.h>

static void put_char(uint8_t *text, size_t at, unsigned ch)
{
    text[at] = (uint8_t)(ch & 0xFF);
    text[at + 1] = (uint8_t)(ch >> 8);
}

int main(void)
{
    static const uint8_t male[] = {0x37, 0x75}; /* U+7537, the gender text of code "1" */
    uint8_t text[VELK_TEXT_BLOCK_SIZE];
    CardRecord record;
    StatusCode status;
    size_t at;

    for (at = 0; at < sizeof text; at += 2)
        put_char(text, at, ' ');
    put_char(text, 0, 'L');
    put_char(text, 2, 'I');
    put_char(text, 30, '1');
    put_char(text, 32, '0');
    put_char(text, 34, '1');

    status = cardInfoDecode(text, &record);
    printf("status %d kind %d\n", (int)status, (int)record.cardKind);
    if (status != VELK_OK || record.cardKind != VELK_KIND_RESIDENT_ID ||
        memcmp(record.residentId.gender, male, sizeof male) != 0 ||
        record.residentId.name[0] != 'L')
        return 1;
    return 0;
}
