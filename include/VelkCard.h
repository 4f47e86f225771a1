/* VelkCard.h -- interface of VelkCard, the card core of VelkDecompose

  VelkCard turns the CardRecord that VelkDecompose decodes (VelkDecompose.h)
  into what an application shows and decides on: each field as UTF-8 with
  its key and its label in Chinese and English, the card's dates, the
  advisory checks (does the number's check character hold, do birth date
  and gender agree with the number, does the number name a real region, is
  the card valid on a given day), the validity with the days left, the
  masked or cut-down card a policy allows, and the JSON object the tools
  and the local service print.  velk-read, velk-decode, velk-serve and the
  bindings for Python, Java, C# and Node all call this library, so that a
  card reads the same through each of them.

  A short program:

      CardRecord record;
      char name[128];
      size_t needed;
      VelkCardVerdict verdict;

      ... VELK_ReadIDCard(port, &record, ...) ...
      if (velk_card_field(&record, "name", name, sizeof name, &needed) == VELK_OK)
          printf("%s\n", name);
      velk_card_verdict(&record, velk_card_today(), &verdict);
      printf("%s\n", velk_card_verdict_text(verdict.verdict, VELK_CARD_CHINESE));

  Conventions.
  - Every function that can fail returns a StatusCode: VELK_OK (144) or
    one of the VELK_CARD_ERR_ values below, VELK_ERR_ARGUMENT (161) for a
    null pointer or a number out of range.
  - Text is UTF-8 and NUL-terminated, in and out.
  - Card data goes into buffers the caller owns: `out` of `outSize`
    bytes, with `*outNeeded` receiving the size the whole result needs,
    its terminating NUL included.  When outSize is too small the function
    returns VELK_CARD_ERR_BUFFER_TOO_SMALL, writes an empty string into
    `out` if outSize is at least 1 and still sets *outNeeded, so that a
    caller may call once with a null `out` and size 0 to learn the size.
    outNeeded may be null when the caller does not want it.
  - What never changes (keys, labels, codes, names of states) is returned
    as a `const char *` to a constant string inside the library, valid as
    long as the library is loaded; the caller never frees it.
  - A day is an int32_t YYYYMMDD number, 20261223 for 23 December 2026.
    Checks and validity are always worked out for a day the caller gives:
    the library never reads the clock but in velk_card_today().
  - The library keeps no state between calls, allocates nothing for the
    caller and holds no pointer to a caller's buffer after it returns.  Any
    number of threads may call it at once, on the same record too.
  - The card is read once per call: the record is decoded into a plain
    value (fields as UTF-8, dates parsed, kind) and every rule of the call
    works on that value.

  Compatibility.  Within major version 1, codes, keys, fields, items and
  status values are only added, never renamed or given another meaning,
  and the JSON follows the schema in docs/schema/card.schema.json.  A
  program checks the version it runs against with velk_card_version().

  Every type here is a plain C type of fixed size (int32_t, size_t, char
  buffers and structs of int32_t and char arrays), so that ctypes, koffi,
  Java's foreign function interface and .NET's P/Invoke call it without
  glue code.  Nothing takes a callback.
*/

#ifndef VELK_CARD_H
#define VELK_CARD_H

#include <stddef.h>
#include <stdint.h>

#include "VelkDecompose.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exported functions carry plain C names, in the calling convention of
   VelkDecompose (VELK_CALL: the standard call convention on 32-bit
   Windows, the platform's one elsewhere). */
#define VELK_CARD_API VELK_API

/* ------------------------------------------------------------------------
   Version.
*/
#define VELK_CARD_VERSION "1.0.0"
#define VELK_CARD_VERSION_MAJOR 1
#define VELK_CARD_VERSION_MINOR 0
#define VELK_CARD_VERSION_PATCH 0

/* The version of the library that is loaded, "1.0.0".  A program built
   against this header works with any library of the same major version
   whose minor version is at least the header's. */
VELK_CARD_API const char *VELK_CALL velk_card_version(void);

/* ------------------------------------------------------------------------
   Status values of this library, beside VELK_OK (144) and
   VELK_ERR_ARGUMENT (161) of VelkDecompose.h.
*/
#define VELK_CARD_ERR_BUFFER_TOO_SMALL 180 /* out is too small; *outNeeded says how large */
#define VELK_CARD_ERR_KIND 181             /* the record's cardKind is no CardKind */
#define VELK_CARD_ERR_FIELD 182            /* the key names no field of the card's kind */
#define VELK_CARD_ERR_DAY 183              /* the day given is no real YYYYMMDD day */
#define VELK_CARD_ERR_ITEM 184             /* an item list holds an unknown or empty item */
#define VELK_CARD_ERR_TEXT 185             /* text not UTF-8, beyond UCS-2, or too long */
#define VELK_CARD_ERR_NO_DATE 186          /* the card has no real date for this */
#define VELK_CARD_ERR_MEMORY 187           /* the library could not allocate what it works with */

/* What a status value means, in English: one of this library's values,
   of VelkDecompose's or of the stand-in reader's; "reader status" for a
   value none of them defines (the real reader's own values).  The texts
   are those the tools and the service print as "status_text". */
VELK_CARD_API const char *VELK_CALL velk_card_status_text(StatusCode status);

/* ------------------------------------------------------------------------
   Languages of the labels and names.
*/
#define VELK_CARD_ENGLISH 0
#define VELK_CARD_CHINESE 1 /* simplified Chinese */

/* ------------------------------------------------------------------------
   Kinds of card.
*/

/* The kind's key: "resident-id", "residence-permit", "permanent-residence",
   "permanent-residence-v2"; "unknown" for a value that is no CardKind. */
VELK_CARD_API const char *VELK_CALL velk_card_kind_key(int32_t kind);

/* The kind's name in `language`: "Resident identity card" or "居民身份证",
   ...; "Unknown card" or "未知证件" for a value that is no CardKind; null
   for an unknown language. */
VELK_CARD_API const char *VELK_CALL velk_card_kind_name(int32_t kind, int32_t language);

/* ------------------------------------------------------------------------
   Fields.

   Each kind has its fields in the order the card holds them, each with a
   key ("name", "id_number", "card_number", ...) that the JSON's "fields"
   and the policies use.  The list is that of "fields" in the JSON: every
   field the record holds.
*/

/* How many fields the kind has; 0 for a value that is no CardKind. */
VELK_CARD_API int32_t VELK_CALL velk_card_field_count(int32_t kind);

/* The key of the kind's field number `index` (from 0); null when index is
   not below velk_card_field_count(kind). */
VELK_CARD_API const char *VELK_CALL velk_card_field_key(int32_t kind, int32_t index);

/* The label of the kind's field `key` in `language`: "Identity number" or
   "公民身份号码", ...; null when the kind has no such field or the
   language is unknown.  The English labels are the ones velk-read prints. */
VELK_CARD_API const char *VELK_CALL velk_card_field_label(int32_t kind, const char *key,
                                                          int32_t language);

/* velk_card_field writes the text of the record's field `key` into `out`:
   UTF-8, ending at the field's first U+0000, the card's trailing fill of
   spaces dropped.  Dates stay as the card writes them (YYYYMMDD or 长期);
   velk_card_date gives them parsed.

     record      the decoded record (VelkDecompose.h).
     key         a field key of the record's kind.
     out         outSize writable bytes; at most 3 bytes per character of
                 the field and the NUL are needed, 256 always suffice.
     outNeeded   receives the size of the text with its NUL; may be null.

   Returns
     VELK_OK                         written.
     VELK_ERR_ARGUMENT               record or key is null, or out is null
                                     with outSize above 0.
     VELK_CARD_ERR_KIND              the record's kind is no CardKind.
     VELK_CARD_ERR_FIELD             the kind has no field `key`.
     VELK_CARD_ERR_BUFFER_TOO_SMALL  outSize is too small.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_field(const CardRecord *record, const char *key,
                                                   char *out, size_t outSize, size_t *outNeeded);

/* velk_card_fields writes every field of the record's kind, in the order
   of velk_card_field_key, into `out` in one call: the key, a NUL, the text
   as velk_card_field gives it, a NUL, and so on, then one more NUL:

       "name\0张伟\0gender\0男\0...\0\0"

   No text holds a NUL of its own, so the list splits at each one.  2048
   bytes always suffice.

   Returns VELK_OK, VELK_ERR_ARGUMENT (record null, or out null with
   outSize above 0), VELK_CARD_ERR_KIND or VELK_CARD_ERR_BUFFER_TOO_SMALL.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_fields(const CardRecord *record, char *out,
                                                    size_t outSize, size_t *outNeeded);

/* velk_card_set_field writes UTF-8 `text` into the record's field `key` as
   the card's UCS-2 (the rest of the field zero).  The record's cardKind
   must be set first.  For tests and for programs that make a record from
   texts, as the shared tables of cases do; gender and ethnic group are
   written as the record holds them, as text ("男", "汉").

   Returns
     VELK_OK              written.
     VELK_ERR_ARGUMENT    record, key or text is null.
     VELK_CARD_ERR_KIND   the record's kind is no CardKind.
     VELK_CARD_ERR_FIELD  the kind has no field `key` in the record.
     VELK_CARD_ERR_TEXT   text is not UTF-8, holds a character UCS-2
                          cannot (beyond U+FFFF), or does not fit the
                          field; the record is unchanged.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_set_field(CardRecord *record, const char *key,
                                                       const char *text);

/* ------------------------------------------------------------------------
   Dates.

   The card's three dates: its birth date and the two ends of its
   validity.  The second permanent-residence layout has no date fields of
   its own: its birth date is the one its number holds, and its validity
   dates open its second text block ("block2").
*/
#define VELK_CARD_BIRTH_DATE 0
#define VELK_CARD_VALID_FROM 1
#define VELK_CARD_VALID_UNTIL 2

#define VELK_CARD_DATE_DAY 0       /* a real day: year, month and day hold it */
#define VELK_CARD_DATE_LONG_TERM 1 /* "长期": a resident identity card that never expires */
#define VELK_CARD_DATE_MISSING 2   /* the card holds no text for it */
#define VELK_CARD_DATE_INVALID 3   /* the card's text is no YYYYMMDD day */

typedef struct VelkCardDate {
    int32_t state; /* a VELK_CARD_DATE_ value */
    int32_t year;  /* 0 unless state is VELK_CARD_DATE_DAY */
    int32_t month;
    int32_t day;
} VelkCardDate;

/* The date `which` (VELK_CARD_BIRTH_DATE, VELK_CARD_VALID_FROM,
   VELK_CARD_VALID_UNTIL) of the record, into `date`.  "长期" is long-term
   only at the end of a resident identity card's validity; anywhere else it
   is no date (VELK_CARD_DATE_INVALID).

   Returns
     VELK_OK             written.
     VELK_ERR_ARGUMENT   record or date is null, or `which` unknown.
     VELK_CARD_ERR_KIND  the record's kind is no CardKind.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_date(const CardRecord *record, int32_t which,
                                                  VelkCardDate *date);

/* Today on this computer's clock, in its time zone, as YYYYMMDD. */
VELK_CARD_API int32_t VELK_CALL velk_card_today(void);

/* The day written "YYYY-MM-DD", as a command line or a table of cases
   gives it, as YYYYMMDD; 0 when text is null or no real day. */
VELK_CARD_API int32_t VELK_CALL velk_card_parse_day(const char *text);

/* ------------------------------------------------------------------------
   Validity on a day.
*/
#define VELK_CARD_VALIDITY_UNKNOWN 0 /* the validity dates are missing, no dates or reversed */
#define VELK_CARD_VALID 1
#define VELK_CARD_EXPIRED 2
#define VELK_CARD_NOT_YET_VALID 3

typedef struct VelkCardValidity {
    int32_t state;   /* a VELK_CARD_VALIDITY_ value */
    int32_t hasDays; /* 1 when days holds a count, 0 for long-term or unknown */
    int32_t days;    /* valid: days left until the end date, 0 on the last
                        valid day; expired: days past it; not yet valid:
                        days until the start */
} VelkCardValidity;

/* Where the day `today` (YYYYMMDD) falls in the card's validity, into
   `validity`.

   Returns
     VELK_OK             written (an unknown validity is a result too).
     VELK_ERR_ARGUMENT   record or validity is null.
     VELK_CARD_ERR_DAY   today is no real day.
   A record of no known kind has an unknown validity.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_validity(const CardRecord *record, int32_t today,
                                                      VelkCardValidity *validity);

/* "unknown", "valid", "expired", "not_yet_valid", as the JSON's
   "validity"."state" has it; null for a value that is none of them. */
VELK_CARD_API const char *VELK_CALL velk_card_validity_key(int32_t state);

/* ------------------------------------------------------------------------
   Checks.

   Six advisory checks, always all of them and in this order, whatever the
   kind (one that has nothing to judge on a kind is "not applicable"):
     0 number_check           the number's check character
     1 previous_number_check  the rebuilt previous number's check digit
     2 birth_date             a real past date, the number's date
     3 gender                 the number's gender digit
     4 region                 the number's region (and nationality) code
     5 validity               real dates in order, the day within them
   They only read the record.  Each gives a result, a stable code naming
   what it found ("check_character_ok", "expired", ...;
   tests/data/check_codes.json lists every code with its params) and the
   code's params, from which an interface words the result in its own
   language; and a reason in plain English, for logs.
*/
#define VELK_CARD_CHECK_COUNT 6

#define VELK_CARD_RESULT_OK 0
#define VELK_CARD_RESULT_FAILED 1
#define VELK_CARD_RESULT_NOT_APPLICABLE 2

#define VELK_CARD_CODE_SIZE 32 /* longest code and its NUL */

typedef struct VelkCardCheck {
    int32_t result;                 /* a VELK_CARD_RESULT_ value */
    char key[24];                   /* "number_check", ..., NUL-terminated */
    char code[VELK_CARD_CODE_SIZE]; /* "check_character_ok", ..., NUL-terminated */
} VelkCardCheck;

/* The key of check number `index`: "number_check", ...; null when index is
   not below VELK_CARD_CHECK_COUNT. */
VELK_CARD_API const char *VELK_CALL velk_card_check_key(int32_t index);

/* The title of check number `index` in `language`: "Number check
   character" or "号码校验位", ...; null when index or language is out of
   range. */
VELK_CARD_API const char *VELK_CALL velk_card_check_title(int32_t index, int32_t language);

/* "ok", "failed", "not_applicable"; null for a value that is none. */
VELK_CARD_API const char *VELK_CALL velk_card_result_key(int32_t result);

/* velk_card_checks runs every check on the day `today` (YYYYMMDD) and
   writes their results into checks[0] to checks[VELK_CARD_CHECK_COUNT -
   1], in the order above.  The params and reasons are in
   velk_card_checks_json.

   Returns
     VELK_OK             written.
     VELK_ERR_ARGUMENT   record or checks is null.
     VELK_CARD_ERR_DAY   today is no real day.
   A record of no known kind gives "not_applicable" with the code
   "kind_unknown" for every check.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_checks(const CardRecord *record, int32_t today,
                                                    VelkCardCheck *checks);

/* velk_card_checks_json writes the checks' results on `today` as one JSON
   object, compact, into `out`: the "checks" of velk_card_json,
     {"number_check":{"result":"ok","reason":"check character '9'",
      "code":"check_character_ok","params":{"character":"9"}},...}

   Returns VELK_OK, VELK_ERR_ARGUMENT (record null, or out null with
   outSize above 0), VELK_CARD_ERR_DAY or VELK_CARD_ERR_BUFFER_TOO_SMALL;
   4096 bytes always suffice.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_checks_json(const CardRecord *record, int32_t today,
                                                         char *out, size_t outSize,
                                                         size_t *outNeeded);

/* velk_card_check_details writes the reason and the params of check
   number `index` on `today`, for interfaces that read no JSON: the reason
   in English and a NUL, then for each param, in the order the JSON lists
   them, its name, a NUL, its type, a NUL, its value, a NUL; then one more
   NUL.  The type is "s" for text, "i" for a whole number written in
   decimal, "d" for a date written YYYY-MM-DD (check_codes.json gives each
   param's type).  For `number_check` of a good number:

       "check character '9'\0character\0s\09\0\0"

   Returns VELK_OK, VELK_ERR_ARGUMENT (record null, index not below
   VELK_CARD_CHECK_COUNT, or out null with outSize above 0),
   VELK_CARD_ERR_DAY or VELK_CARD_ERR_BUFFER_TOO_SMALL; 1024 bytes always
   suffice.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_check_details(const CardRecord *record, int32_t today,
                                                           int32_t index, char *out, size_t outSize,
                                                           size_t *outNeeded);

/* velk_card_checks_text writes every check at once as flat text, for a
   caller that reads no JSON and would rather not call
   velk_card_check_details six times: for each check in the order above
   its key, its result ("ok", "failed", "not_applicable") and its code,
   then what velk_card_check_details writes for it (the reason, then each
   param's name, type and value), then an empty name that ends the check;
   every part ends in a NUL.  For a good number:
     number_check\0ok\0check_character_ok\0check character '9'\0
     character\0s\09\0\0previous_number_check\0...
   *outNeeded receives the size of the whole text, whose last byte is the
   NUL of the last check's empty name; no part holds a NUL of its own.

   Returns VELK_OK, VELK_ERR_ARGUMENT (record null, or out null with
   outSize above 0), VELK_CARD_ERR_DAY or VELK_CARD_ERR_BUFFER_TOO_SMALL;
   4096 bytes always suffice.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_checks_text(const CardRecord *record, int32_t today,
                                                         char *out, size_t outSize,
                                                         size_t *outNeeded);

/* ------------------------------------------------------------------------
   Verdict: what a clerk needs to know in one word.
*/
#define VELK_CARD_VERDICT_VALID 0         /* valid today, every check passed */
#define VELK_CARD_VERDICT_EXPIRED 1       /* the validity's end has passed */
#define VELK_CARD_VERDICT_NOT_YET_VALID 2 /* the validity has not begun */
#define VELK_CARD_VERDICT_CHECKS_FAILED 3 /* within validity, but a check failed */
#define VELK_CARD_VERDICT_UNKNOWN 4       /* the validity cannot be told */

typedef struct VelkCardVerdict {
    int32_t verdict;           /* a VELK_CARD_VERDICT_ value */
    int32_t failedChecks;      /* how many checks failed (the validity's included) */
    int32_t firstFailed;       /* index of the first failed check, -1 when none */
    VelkCardValidity validity; /* as velk_card_validity gives it */
} VelkCardVerdict;

/* velk_card_verdict sums up the card on `today` (YYYYMMDD): expired and
   not yet valid come first, then an unknown validity, then any failed
   check.

   Returns VELK_OK, VELK_ERR_ARGUMENT (record or verdict null) or
   VELK_CARD_ERR_DAY.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_verdict(const CardRecord *record, int32_t today,
                                                     VelkCardVerdict *verdict);

/* "valid", "expired", "not_yet_valid", "checks_failed", "unknown"; null
   for a value that is none of them. */
VELK_CARD_API const char *VELK_CALL velk_card_verdict_key(int32_t verdict);

/* The verdict in `language`: "valid" or "有效", "expired" or "已过期",
   ...; null when verdict or language is out of range. */
VELK_CARD_API const char *VELK_CALL velk_card_verdict_text(int32_t verdict, int32_t language);

/* ------------------------------------------------------------------------
   What of a card is handed out: policies and masking.

   An item list is text such as "name,age,photo": items separated by
   commas, no spaces.  An item is a field key of any kind ("name",
   "id_number", "card_number", "address", ...) or one of
     photo, fingerprint       the photo and the fingerprint data (the
                              caller's: this library only names them)
     dates, checks, validity  those parts of the JSON
     age                      whole years on the day, from the birth date
     adult                    age >= 18
   Masking keeps the first 6 and last 4 characters of a number (a number
   of 10 characters or fewer is all '*'), the first character of a name,
   the first 6 of an address, and masks too what would rebuild a masked
   part (the birth date whole, ...).
*/

/* 1 when `item` is a known item, 0 otherwise (null included). */
VELK_CARD_API int32_t VELK_CALL velk_card_is_item(const char *item);

/* velk_card_check_items checks an item list.  On VELK_CARD_ERR_ITEM it
   writes into `problem` what is wrong, "unknown item \"nmae\"" or "an
   empty item"; on VELK_OK an empty string.  problem may be null with
   problemSize 0 when the message is not wanted.

   Returns VELK_OK, VELK_ERR_ARGUMENT (items null), VELK_CARD_ERR_ITEM or,
   when the list is bad and problem too small for the message,
   VELK_CARD_ERR_BUFFER_TOO_SMALL.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_check_items(const char *items, char *problem,
                                                         size_t problemSize, size_t *problemNeeded);

#define VELK_CARD_MASK_NUMBER 0  /* first 6 and last 4 kept */
#define VELK_CARD_MASK_NAME 1    /* first character kept */
#define VELK_CARD_MASK_ADDRESS 2 /* first 6 characters kept */

/* velk_card_mask_text masks UTF-8 `text` in `style`, one '*' for each
   character hidden, into `out` (never longer than text).

   Returns VELK_OK, VELK_ERR_ARGUMENT (text null, style unknown, or out
   null with outSize above 0) or VELK_CARD_ERR_BUFFER_TOO_SMALL.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_mask_text(int32_t style, const char *text, char *out,
                                                       size_t outSize, size_t *outNeeded);

/* Whole years from the card's birth date to `today` (YYYYMMDD), into
   `age`.

   Returns VELK_OK, VELK_ERR_ARGUMENT (record or age null),
   VELK_CARD_ERR_DAY, or VELK_CARD_ERR_NO_DATE when the card has no real
   birth date on or before today.
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_age(const CardRecord *record, int32_t today,
                                                 int32_t *age);

/* ------------------------------------------------------------------------
   The card as JSON.
*/
#define VELK_CARD_JSON_COMPACT 0 /* one line, no spaces, no line feed: the service's */
#define VELK_CARD_JSON_PRETTY                                                                      \
    1 /* two-space indents, one line feed at the end: velk-read --json                             \
       */

/* velk_card_json writes the card as the JSON object velk-read --json and
   velk-serve's /read give (docs/schema/card.schema.json), into `out`:

     {"kind": 1, "kind_key": "resident-id", "kind_name": "...",
      "status": 144, "status_text": "success",
      "fields": {"name": "...", ...}, "today": "YYYY-MM-DD",
      "dates": {"birth_date": "YYYY-MM-DD", "valid_from": ..., "valid_until": ...},
      "validity": {"state": "valid", "days_left": N},
      "checks": {"number_check": {"result": "ok", "reason": "...",
                                  "code": "check_character_ok",
                                  "params": {"character": "9"}}, ...}}

     record      the decoded record.
     status      the status the record came with (VELK_OK for a read
                 that succeeded); it is shown with its text.
     today       the day the checks and the validity are for, YYYYMMDD.
     items       null for the whole card; otherwise an item list (see
                 above) of what the answer holds: then "kind", "kind_key",
                 "kind_name", "status", "status_text" and "today" always,
                 "fields" with the listed fields of the card's kind (left
                 out when none is), "dates", "validity", "checks", "age",
                 "adult" when listed.  "photo" and "fingerprint" are
                 accepted and left to the caller.
     mask        nonzero: the fields masked, and the birth date in
                 "dates" "****-**-**".
     format      VELK_CARD_JSON_COMPACT or VELK_CARD_JSON_PRETTY.
     out         outSize writable bytes; 8192 always suffice.
     outNeeded   receives the size of the JSON with its NUL; may be null.

   A date is null when it is long-term or no date.  "validity" has
   "days_left" (null for long-term) when valid, "days_past" when expired,
   "days_until_start" when not yet valid, nothing more when unknown.
   Nothing in a cut-down or masked answer rebuilds what it leaves out: the
   checks are worked out on the real values, but a result whose code and
   params would show what the answer does not give keeps only its result,
   with the code "withheld" and no params.

   Returns
     VELK_OK                         written.
     VELK_ERR_ARGUMENT               record null, format unknown, or out
                                     null with outSize above 0.
     VELK_CARD_ERR_DAY               today is no real day.
     VELK_CARD_ERR_ITEM              items holds an unknown or empty item.
     VELK_CARD_ERR_BUFFER_TOO_SMALL  outSize is too small.
   A record of no known kind is written too, with its kind "unknown".
*/
VELK_CARD_API StatusCode VELK_CALL velk_card_json(const CardRecord *record, StatusCode status,
                                                  int32_t today, const char *items, int32_t mask,
                                                  int32_t format, char *out, size_t outSize,
                                                  size_t *outNeeded);

#ifdef __cplusplus
}
#endif

#endif /* VELK_CARD_H */
