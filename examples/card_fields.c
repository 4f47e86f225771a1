/* card_fields.c -- reads the card on the reader and prints its fields in
   UTF-8 and its verdict, through the card core (VelkCard.h).

   Usage: card_fields [port]    (1001, a desktop USB reader, by default)
   Exit status: 0 valid, 1 not read, 2 expired, not yet valid or a check failed.
*/
#include <stdio.h>
#include <stdlib.h>

#include "VelkCard.h"

int main(int argc, char **argv)
{
    int32_t port = argc > 1 ? atoi(argv[1]) : 1001, photoLen, kind, i;
    static uint8_t photo[VELK_PHOTO_BMP_SIZE];
    CardRecord record;
    VelkCardVerdict verdict;
    char text[256];
    StatusCode status = VELK_OpenPort(port, 0);
    if (status == VELK_OK && (status = VELK_FindIDCard(port)) == VELK_OK)
        status = VELK_ReadIDCard(port, &record, photo, &photoLen, NULL, NULL, 0);
    VELK_ClosePort(port, 0);
    if (status != VELK_OK && status != VELK_ERR_DECODER_MISSING &&
        status != VELK_ERR_DECODER_FAILED) {
        fprintf(stderr, "card_fields: status %d (%s)\n", (int)status,
                velk_card_status_text(status));
        return 1;
    }
    kind = record.cardKind;
    printf("%s\n", velk_card_kind_name(kind, VELK_CARD_CHINESE));
    for (i = 0; i < velk_card_field_count(kind); ++i) {
        const char *key = velk_card_field_key(kind, i);
        if (velk_card_field(&record, key, text, sizeof text, NULL) == VELK_OK && text[0] != '\0')
            printf("  %s: %s\n", velk_card_field_label(kind, key, VELK_CARD_CHINESE), text);
    }
    velk_card_verdict(&record, velk_card_today(), &verdict);
    printf("%s", velk_card_verdict_text(verdict.verdict, VELK_CARD_CHINESE));
    if (verdict.verdict == VELK_CARD_VERDICT_VALID && verdict.validity.hasDays)
        printf("（还有 %d 天到期）", (int)verdict.validity.days);
    printf("\n");
    return verdict.verdict == VELK_CARD_VERDICT_VALID ? 0 : 2;
}
