/* read_card.c -- reads the identity card on the reader with VelkDecompose.

   Usage: read_card <photo.bmp> [port]

   Opens the reader's port (1001, the usual port of a desktop USB reader,
   unless given), finds and selects the card, reads its text and photo,
   prints a few fields and writes the photo to <photo.bmp>.  Plain C, no
   dependency but VelkDecompose and the C library.
*/

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "VelkDecompose.h"

#define DEFAULT_PORT 1001

/* Card text is UCS-2 little-endian in fixed-width fields, padded with
   spaces and sometimes ended by U+0000.  Converts one field to UTF-8 for
   printing; `out` must hold 3 bytes per character plus 1. */
static void field_to_utf8(const uint8_t *field, size_t size, char *out)
{
    size_t length = 0;
    size_t i;
    /* Stopping at i + 1 < size keeps the two-byte read inside the field; an odd last byte is
       ignored. */
    for (i = 0; i + 1 < size; i += 2) {
        unsigned c = (unsigned)field[i] | ((unsigned)field[i + 1] << 8);
        if (c == 0)
            break;
        if (c < 0x80) {
            out[length++] = (char)c;
        } else if (c < 0x800) {
            out[length++] = (char)(0xC0 | (c >> 6));
            out[length++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[length++] = (char)(0xE0 | (c >> 12));
            out[length++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[length++] = (char)(0x80 | (c & 0x3F));
        }
    }
    /* Trimming the converted bytes is sound because every byte of a multi-byte UTF-8 character is
       0x80 or above, so a 0x20 here is a real space. A field of nothing but spaces becomes an
       empty string. */
    while (length > 0 && out[length - 1] == ' ')
        --length;
    out[length] = '\0';
}

/* The widest field is 120 bytes, 60 characters. */
#define FIELD_TEXT_SIZE (60 * 3 + 1)

static void print_field(const char *label, const uint8_t *field, size_t size)
{
    /* Room for 60 characters of three bytes and the terminator, 181 bytes in all. field_to_utf8
       does not check this size, so a field wider than 120 bytes needs a larger FIELD_TEXT_SIZE
       first. */
    char text[FIELD_TEXT_SIZE];
    field_to_utf8(field, size, text);
    printf("  %-18s %s\n", label, text);
}

/* sizeof gives the field's width only while `field` is an array member; with a pointer it would
   give the size of the pointer. */
#define PRINT_FIELD(label, field) print_field(label, field, sizeof(field))

static void print_record(const CardRecord *record)
{
    /* cardKind tells which sub-record holds the card's data, so it is tested before any field is
       touched. A new kind needs its own case here, or only its number is printed. */
    switch (record->cardKind) {
    case VELK_KIND_RESIDENT_ID:
        printf("Resident identity card\n");
        PRINT_FIELD("Name:", record->residentId.name);
        PRINT_FIELD("Gender:", record->residentId.gender);
        PRINT_FIELD("Ethnic group:", record->residentId.nation);
        PRINT_FIELD("Date of birth:", record->residentId.birthDate);
        PRINT_FIELD("Identity number:", record->residentId.idNumber);
        PRINT_FIELD("Valid until:", record->residentId.validUntil);
        break;
    case VELK_KIND_RESIDENCE_PERMIT:
        printf("Residence permit\n");
        PRINT_FIELD("Name:", record->residencePermit.name);
        PRINT_FIELD("Gender:", record->residencePermit.gender);
        PRINT_FIELD("Identity number:", record->residencePermit.idNumber);
        PRINT_FIELD("Pass number:", record->residencePermit.passNumber);
        break;
    case VELK_KIND_PERMANENT_RESIDENCE:
        printf("Permanent residence card\n");
        PRINT_FIELD("Name:", record->permanentResidence.latinName);
        PRINT_FIELD("Chinese name:", record->permanentResidence.chineseName);
        PRINT_FIELD("Gender:", record->permanentResidence.gender);
        PRINT_FIELD("Card number:", record->permanentResidence.cardNumber);
        PRINT_FIELD("Nationality:", record->permanentResidence.nationality);
        break;
    case VELK_KIND_PERMANENT_RESIDENCE_V2:
        printf("Permanent residence card (second layout)\n");
        PRINT_FIELD("Name:", record->permanentResidenceV2.name);
        PRINT_FIELD("Gender:", record->permanentResidenceV2.gender);
        PRINT_FIELD("Card number:", record->permanentResidenceV2.cardNumber);
        PRINT_FIELD("Previous number:", record->permanentResidenceV2.previousNumber);
        break;
    default:
        printf("Card of unknown kind %ld\n", (long)record->cardKind);
        break;
    }
}

/* Covers values of VelkDecompose itself; a number that comes from the reader falls through to the
   default, which is why report prints the number beside the text. */
static const char *status_text(StatusCode status)
{
    switch (status) {
    case VELK_OK:
        return "success";
    case VELK_ERR_ARGUMENT:
        return "bad argument";
    case VELK_ERR_GENDER:
        return "unknown gender code";
    case VELK_ERR_NATION:
        return "unknown ethnic group code";
    case VELK_ERR_PREVIOUS_NUMBER:
        return "previous card number cannot be rebuilt";
    case VELK_ERR_DECODER_MISSING:
        return "photo decoder DLL_File not found";
    case VELK_ERR_DECODER_FAILED:
        return "photo decoder failed";
    default:
        return "reader status";
    }
}

/* Returns the failing exit status, so that a caller can print the message and leave in one
   statement. */
static int report(const char *what, StatusCode status)
{
    fprintf(stderr, "read_card: %s: %ld (%s)\n", what, (long)status, status_text(status));
    return EXIT_FAILURE;
}

static int write_file(const char *path, const uint8_t *data, size_t size)
{
    /* Binary mode matters on Windows, where text mode would write each 0x0A byte of the image as
       two bytes. */
    FILE *file = fopen(path, "wb");
    int ok;
    if (file == NULL)
        return 0;
    ok = fwrite(data, 1, size, file) == size;
    /* fwrite may only have filled a buffer, so a full disk can first show up when fclose flushes
       it. The file is closed after a short write as well, and what was written stays on disk. */
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

/* Finds, reads and prints the card on an open port. */
static int read_card(int32_t port, const char *photoPath)
{
    /* Static storage keeps the record and the whole photo buffer off the stack. It also means that
       two threads must not run this function at once. */
    static CardRecord record;
    static uint8_t photo[VELK_PHOTO_BMP_SIZE];
    int32_t photoLength = 0;
    StatusCode status;

    status = VELK_FindIDCard(port);
    if (status != VELK_OK)
        return report("no card found", status);

    status = VELK_ReadIDCard(port, &record, photo, &photoLength, NULL, NULL, 0);
    if (status != VELK_OK)
        return report("reading the card failed", status);

    /* The fields are printed before the photo is saved, so they still appear when the path cannot
       be written. */
    print_record(&record);
    if (!write_file(photoPath, photo, (size_t)photoLength)) {
        fprintf(stderr, "read_card: cannot write %s\n", photoPath);
        return EXIT_FAILURE;
    }
    printf("  %-18s %s (%ld bytes)\n", "Photo:", photoPath, (long)photoLength);
    return EXIT_SUCCESS;
}

int main(int argc, char **argv)
{
    int32_t port = DEFAULT_PORT;
    StatusCode status;
    int result;

    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: read_card <photo.bmp> [port]\n");
        return EXIT_FAILURE;
    }
    /* The explicit base 10 makes "010" port 10, not octal 8. */
    if (argc == 3)
        port = (int32_t)strtol(argv[2], NULL, 10);

    status = VELK_OpenPort(port, 0);
    if (status != VELK_OK)
        return report("cannot open the reader's port", status);
    /* The result is held back so that the port is closed after a failed read as well as a good
       one. A port that did not open returns earlier and is not closed. */
    result = read_card(port, argv[1]);
    VELK_ClosePort(port, 0);
    return result;
}
