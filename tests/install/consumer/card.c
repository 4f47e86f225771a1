/* Decodes a resident identity card's text block made here and prints its
   name through the card core; exits 0 only for the expected text. */
#include <stdio.h>
#include <string.h>

#include <VelkCard.h>

int main(void)
{
    uint8_t text[VELK_TEXT_BLOCK_SIZE];
    CardRecord record;
    char name[64];
    size_t at;

    for (at = 0; at < sizeof text; at += 2) {
        text[at] = ' ';
        text[at + 1] = 0;
    }
    text[0] = 'L';
    text[2] = 'I';
    text[30] = '1';
    text[32] = '0';
    text[34] = '1';
    if (cardInfoDecode(text, &record) != VELK_OK ||
        velk_card_field(&record, "name", name, sizeof name, NULL) != VELK_OK)
        return 1;
    printf("name %s kind %s core %s\n", name, velk_card_kind_key(record.cardKind),
           velk_card_version());
    return strcmp(name, "LI") == 0 ? 0 : 1;
}
