/* VelkDecompose.h -- interface of the VelkDecompose identity card library

  VelkDecompose reads the identity documents issued in China through a card
  reader: the resident identity card, the residence permit and the permanent
  residence card in its two layouts.  It sits between the application and two
  outside libraries: the card reader's interface library (moxapi, imported at
  load time) and a photo decoder library (DLL_File, loaded for each read).

  The usual sequence of calls is

      VELK_OpenPort(port, 0);
      if (VELK_FindIDCard(port) == VELK_OK)
          VELK_ReadIDCard(port, &record, bmp, &bmpLen, NULL, NULL, 0);
      VELK_ClosePort(port, 0);

  Every function returns a StatusCode.  Results go into buffers that the
  caller owns; the library allocates nothing for the caller, keeps no state
  between calls and holds no pointer to a caller's buffer after it returns.
  Any number of threads may call the library at once; whether one port may
  be shared between threads is for the reader library to say.

  Text is UCS-2, little-endian, two bytes per character, in fixed-width
  fields with no terminator.
*/

#ifndef VELK_DECOMPOSE_H
#define VELK_DECOMPOSE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exported functions carry plain C names.  On Windows the export list of
   the DLL names them, so no import or export attribute is needed. */
#if defined(_WIN32)
#define VELK_API
#elif defined(__GNUC__)
#define VELK_API __attribute__((visibility("default")))
#else
#define VELK_API
#endif

/* The calling convention of every function.  The 32-bit Windows DLL uses
   the standard call convention (__stdcall: the function removes its
   arguments from the stack), which is what Visual Basic's Declare,
   Delphi's stdcall and .NET's default marshalling expect.  Everywhere else
   there is one convention and the macro is empty.  A function pointer for
   GetProcAddress is declared with it as well:

       typedef StatusCode(VELK_CALL *VelkOpenPort)(int32_t port, int32_t flag);
*/
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define VELK_CALL __stdcall
#else
#define VELK_CALL
#endif

/* ------------------------------------------------------------------------
   Sizes of the buffers that cross the interface, in bytes.
*/
#define VELK_TEXT_BLOCK_SIZE 256  /* CardTextBlock as the reader returns it */
#define VELK_PHOTO_SIZE 1024      /* compressed photo as the reader returns it */
#define VELK_RECORD_SIZE 1072     /* sizeof(CardRecord) */
#define VELK_PHOTO_BMP_SIZE 38862 /* BMP file image of the photo, 102 x 126, 24 bit */
#define VELK_PHOTO_WIDTH 102
#define VELK_PHOTO_HEIGHT 126
#define VELK_FINGERPRINT_SIZE 1024 /* fingerprint buffer of VELK_ReadIDCard, mode 1 */
#define VELK_CARD_INFO_SIZE 8      /* buffer of VELK_StartFindIDCard, VELK_SelectIDCard */
#define VELK_SAM_ID_SIZE 64        /* buffer of VELK_GetSAMIDToStr */

/* ------------------------------------------------------------------------
   Status values.  Every function returns one of these, or a value of the
   reader library passed through unchanged.
*/
typedef int32_t StatusCode;

#define VELK_OK 144                  /* success (shared with the reader library) */
#define VELK_CARD_FOUND 159          /* reader: a card search found a card */
#define VELK_ERR_ARGUMENT 161        /* null argument, or read mode not 0 or 1 */
#define VELK_ERR_GENDER 162          /* gender code not "0" to "3" or "9" */
#define VELK_ERR_NATION 163          /* nation code not "01" to "56" */
#define VELK_ERR_PREVIOUS_NUMBER 164 /* previous card number cannot be rebuilt */
#define VELK_ERR_DECODER_MISSING 165 /* photo decoder library or unpack not found */
#define VELK_ERR_DECODER_FAILED 166  /* photo decoder failed */

/* ------------------------------------------------------------------------
   The decoded card record.

   A CardRecord holds a CardKind followed by four sub-records, one per kind
   of card, laid out one after another (they do not overlay each other).
   Only the sub-record named by cardKind is filled; every other byte is
   zero.  All fields after cardKind are byte arrays of UCS-2 text, so the
   record has no padding and the same layout for every compiler.
*/
typedef enum CardKind {
    VELK_KIND_RESIDENT_ID = 1,           /* resident identity card */
    VELK_KIND_RESIDENCE_PERMIT = 2,      /* residence permit, type letter "J" */
    VELK_KIND_PERMANENT_RESIDENCE = 3,   /* permanent residence card, type "I" */
    VELK_KIND_PERMANENT_RESIDENCE_V2 = 4 /* permanent residence card, type "Y" */
} CardKind;

typedef struct ResidentIdInfo { /* record offset 4, 264 bytes */
    uint8_t name[30];
    uint8_t gender[6];     /* gender text, up to 3 characters */
    uint8_t nation[8];     /* ethnic group, up to 4 characters */
    uint8_t birthDate[16]; /* YYYYMMDD */
    uint8_t address[70];
    uint8_t idNumber[36];
    uint8_t issuingAuthority[30];
    uint8_t validFrom[16];
    uint8_t validUntil[16];
    uint8_t trailer[36]; /* text 220..255, copied whole */
} ResidentIdInfo;

typedef struct ResidencePermitInfo { /* record offset 268, 260 bytes */
    uint8_t name[30];
    uint8_t gender[6];
    uint8_t reserved1[4];
    uint8_t birthDate[16];
    uint8_t address[70];
    uint8_t idNumber[36];
    uint8_t issuingAuthority[30];
    uint8_t validFrom[16];
    uint8_t validUntil[16];
    uint8_t passNumber[18];
    uint8_t issueCount[4];
    uint8_t reserved2[6];
    uint8_t cardType[2]; /* "J" */
    uint8_t reserved3[6];
} ResidencePermitInfo;

typedef struct PermanentResidenceInfo { /* record offset 528, 260 bytes */
    uint8_t latinName[120];
    uint8_t gender[6];
    uint8_t cardNumber[30];
    uint8_t nationality[6]; /* three-letter nationality code */
    uint8_t chineseName[30];
    uint8_t validFrom[16];
    uint8_t validUntil[16];
    uint8_t birthDate[16];
    uint8_t cardVersion[4];
    uint8_t authorityCode[8];
    uint8_t cardType[2]; /* "I" */
    uint8_t reserved[6];
} PermanentResidenceInfo;

typedef struct PermanentResidenceInfoV2 { /* record offset 788, 284 bytes */
    uint8_t name[30];
    uint8_t gender[6];
    uint8_t field1[4];          /* text 32..35 */
    uint8_t block1[86];         /* text 36..121 */
    uint8_t cardNumber[36];     /* 18 characters */
    uint8_t field2[30];         /* text 158..187 */
    uint8_t block2[48];         /* text 188..235 */
    uint8_t field3[4];          /* text 236..239 */
    uint8_t field4[2];          /* text 240..241 */
    uint8_t code[6];            /* three-character code, text 242..247 */
    uint8_t cardType[2];        /* "Y" */
    uint8_t previousNumber[30]; /* rebuilt, 15 characters */
} PermanentResidenceInfoV2;

typedef struct CardRecord { /* 1072 bytes */
    int32_t cardKind;       /* a CardKind, little-endian */
    ResidentIdInfo residentId;
    ResidencePermitInfo residencePermit;
    PermanentResidenceInfo permanentResidence;
    PermanentResidenceInfoV2 permanentResidenceV2;
} CardRecord;

/* Layout checks: the record crosses the library boundary byte for byte. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define VELK_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VELK_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define VELK_STATIC_ASSERT(cond, name) typedef char velk_assert_##name[(cond) ? 1 : -1]
#endif

#define VELK_AT(sub, field, offset)                                                                \
    VELK_STATIC_ASSERT(offsetof(CardRecord, sub.field) == (offset), sub##_##field)

VELK_STATIC_ASSERT(sizeof(CardRecord) == VELK_RECORD_SIZE, record_size);
VELK_STATIC_ASSERT(offsetof(CardRecord, cardKind) == 0, kind_offset);
VELK_STATIC_ASSERT(sizeof(((CardRecord *)0)->cardKind) == 4, kind_size);
VELK_STATIC_ASSERT(offsetof(CardRecord, residentId) == 4, resident_offset);
VELK_STATIC_ASSERT(sizeof(ResidentIdInfo) == 264, resident_size);
VELK_STATIC_ASSERT(offsetof(CardRecord, residencePermit) == 268, permit_offset);
VELK_STATIC_ASSERT(sizeof(ResidencePermitInfo) == 260, permit_size);
VELK_STATIC_ASSERT(offsetof(CardRecord, permanentResidence) == 528, pr_offset);
VELK_STATIC_ASSERT(sizeof(PermanentResidenceInfo) == 260, pr_size);
VELK_STATIC_ASSERT(offsetof(CardRecord, permanentResidenceV2) == 788, pr2_offset);
VELK_STATIC_ASSERT(sizeof(PermanentResidenceInfoV2) == 284, pr2_size);

VELK_AT(residentId, name, 4);
VELK_AT(residentId, gender, 34);
VELK_AT(residentId, nation, 40);
VELK_AT(residentId, birthDate, 48);
VELK_AT(residentId, address, 64);
VELK_AT(residentId, idNumber, 134);
VELK_AT(residentId, issuingAuthority, 170);
VELK_AT(residentId, validFrom, 200);
VELK_AT(residentId, validUntil, 216);
VELK_AT(residentId, trailer, 232);

VELK_AT(residencePermit, name, 268);
VELK_AT(residencePermit, gender, 298);
VELK_AT(residencePermit, reserved1, 304);
VELK_AT(residencePermit, birthDate, 308);
VELK_AT(residencePermit, address, 324);
VELK_AT(residencePermit, idNumber, 394);
VELK_AT(residencePermit, issuingAuthority, 430);
VELK_AT(residencePermit, validFrom, 460);
VELK_AT(residencePermit, validUntil, 476);
VELK_AT(residencePermit, passNumber, 492);
VELK_AT(residencePermit, issueCount, 510);
VELK_AT(residencePermit, reserved2, 514);
VELK_AT(residencePermit, cardType, 520);
VELK_AT(residencePermit, reserved3, 522);

VELK_AT(permanentResidence, latinName, 528);
VELK_AT(permanentResidence, gender, 648);
VELK_AT(permanentResidence, cardNumber, 654);
VELK_AT(permanentResidence, nationality, 684);
VELK_AT(permanentResidence, chineseName, 690);
VELK_AT(permanentResidence, validFrom, 720);
VELK_AT(permanentResidence, validUntil, 736);
VELK_AT(permanentResidence, birthDate, 752);
VELK_AT(permanentResidence, cardVersion, 768);
VELK_AT(permanentResidence, authorityCode, 772);
VELK_AT(permanentResidence, cardType, 780);
VELK_AT(permanentResidence, reserved, 782);

VELK_AT(permanentResidenceV2, name, 788);
VELK_AT(permanentResidenceV2, gender, 818);
VELK_AT(permanentResidenceV2, field1, 824);
VELK_AT(permanentResidenceV2, block1, 828);
VELK_AT(permanentResidenceV2, cardNumber, 914);
VELK_AT(permanentResidenceV2, field2, 950);
VELK_AT(permanentResidenceV2, block2, 980);
VELK_AT(permanentResidenceV2, field3, 1028);
VELK_AT(permanentResidenceV2, field4, 1032);
VELK_AT(permanentResidenceV2, code, 1034);
VELK_AT(permanentResidenceV2, cardType, 1040);
VELK_AT(permanentResidenceV2, previousNumber, 1042);

#undef VELK_AT

/* ------------------------------------------------------------------------
   Text decoding.
*/

/* cardInfoDecode decodes one 256-byte text block into a CardRecord.

     text    VELK_TEXT_BLOCK_SIZE (256) readable bytes: the card's text block.
     record  a writable CardRecord (1072 bytes).

   The kind is chosen by the character at text offset 248: "J" residence
   permit, "I" permanent residence card, "Y" its second layout, anything
   else the resident identity card.  The record is cleared, cardKind set and
   the kind's fields copied byte for byte; the gender code becomes gender
   text, the nation code of a resident identity card becomes the name of the
   ethnic group, and for the second permanent-residence layout the previous
   15-character card number is rebuilt with its check character.

   Returns
     VELK_OK                   decoded.
     VELK_ERR_ARGUMENT         text or record is null; nothing is written.
     VELK_ERR_GENDER           the gender code is not "0" to "3" or "9".
     VELK_ERR_NATION           resident identity card whose nation code is
                               not two digits from "01" to "56".
     VELK_ERR_PREVIOUS_NUMBER  second permanent-residence layout whose
                               previous card number cannot be rebuilt.
   On a failure the record holds what was filled before it: zeros, the
   kind and the name on VELK_ERR_GENDER; the gender text as well on
   VELK_ERR_NATION; every field but the previous card number on
   VELK_ERR_PREVIOUS_NUMBER.
*/
VELK_API StatusCode VELK_CALL cardInfoDecode(const uint8_t *text, CardRecord *record);

/* ------------------------------------------------------------------------
   Reader access.

   The next nine functions pass the reader library's operation of the same
   name straight through: same arguments, same result, no checking of
   their own.  `port` is the reader's port number and `flag` the reader's
   final flag argument (0 unless the reader's documentation says
   otherwise).  Results other than VELK_OK and VELK_CARD_FOUND are the
   reader library's own.
*/

/* Opens the reader on `port`. */
VELK_API StatusCode VELK_CALL VELK_OpenPort(int32_t port, int32_t flag);

/* Closes the reader on `port`. */
VELK_API StatusCode VELK_CALL VELK_ClosePort(int32_t port, int32_t flag);

/* Stores the port's current baud rate through `baud`. */
VELK_API StatusCode VELK_CALL VELK_GetCOMBaud(int32_t port, uint32_t *baud, int32_t flag);

/* Changes the port's baud rate from `currentBaud` to `newBaud`. */
VELK_API StatusCode VELK_CALL VELK_SetCOMBaud(int32_t port, uint32_t currentBaud, uint32_t newBaud,
                                              int32_t flag);

/* Resets the reader's security module. */
VELK_API StatusCode VELK_CALL VELK_ResetSAM(int32_t port, int32_t flag);

/* Queries the state of the reader's security module. */
VELK_API StatusCode VELK_CALL VELK_GetSAMStatus(int32_t port, int32_t flag);

/* Writes the security module's identity, a NUL-terminated ASCII string,
   into `samId`, which must hold VELK_SAM_ID_SIZE (64) bytes. */
VELK_API StatusCode VELK_CALL VELK_GetSAMIDToStr(int32_t port, char *samId, int32_t flag);

/* Searches for a card.  Returns VELK_CARD_FOUND (159) when one is present.
   The reader writes at most VELK_CARD_INFO_SIZE (8) bytes into `info`. */
VELK_API StatusCode VELK_CALL VELK_StartFindIDCard(int32_t port, uint8_t *info, int32_t flag);

/* Selects the card found.  Returns VELK_OK when selected.  The reader
   writes at most VELK_CARD_INFO_SIZE (8) bytes into `info`. */
VELK_API StatusCode VELK_CALL VELK_SelectIDCard(int32_t port, uint8_t *info, int32_t flag);

/* VELK_FindIDCard finds and selects a card in one call.

   Returns the search's result unchanged when it is not VELK_CARD_FOUND (the
   card is then not selected), otherwise the selection's result: VELK_OK
   when a card is ready to be read.  Opening and closing the port stay with
   the application.
*/
VELK_API StatusCode VELK_CALL VELK_FindIDCard(int32_t port);

/* VELK_ReadIDCard reads the selected card: its text, decoded into `record`,
   its photo as a BMP file image and, in mode 1, its fingerprint data.

     port            the reader's port.
     record          a writable CardRecord (1072 bytes).
     photoBmp        VELK_PHOTO_BMP_SIZE (38862) writable bytes: receives a
                     102 x 126, 24-bit BMP file image.
     photoBmpLen     receives 38862.
     fingerprint     mode 1: VELK_FINGERPRINT_SIZE (1024) writable bytes,
                     handed to the reader for the fingerprint data.  Mode 0:
                     not used, may be null.
     fingerprintLen  mode 1: receives the length of the fingerprint data
                     from the reader.  Mode 0: not used, may be null.
     mode            0 text and photo; 1 text, photo and fingerprint data.

   The photo decoder library (DLL_File.dll, libDLL_File.so on Linux) is
   looked for first in the folder of this library, then on Windows in the
   application's folder and the system folder, on Linux along the dynamic
   loader's search path (LD_LIBRARY_PATH, this library's run path, the
   system's library folders); never in the current folder.  It is loaded
   and released again within the call.

   Returns
     VELK_OK                   read: record, photoBmp and photoBmpLen filled.
     VELK_ERR_ARGUMENT         mode not 0 or 1, or record, photoBmp or
                               photoBmpLen null; nothing called or written.
     any reader status         the reader's read failed; returned unchanged,
                               record untouched.
     VELK_ERR_GENDER, VELK_ERR_NATION, VELK_ERR_PREVIOUS_NUMBER
                               decoding failed; record as cardInfoDecode
                               leaves it.
     VELK_ERR_DECODER_MISSING  the photo decoder library or its unpack was
                               not found; record filled.
     VELK_ERR_DECODER_FAILED   the photo decoder failed; record filled.
   photoBmp and photoBmpLen are written only when VELK_OK is returned.
*/
VELK_API StatusCode VELK_CALL VELK_ReadIDCard(int32_t port, CardRecord *record, uint8_t *photoBmp,
                                              int32_t *photoBmpLen, uint8_t *fingerprint,
                                              uint32_t *fingerprintLen, int32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* VELK_DECOMPOSE_H */
