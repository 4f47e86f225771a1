// Placeholder of the card core while its implementation moves here from the
// tools: every function answers as for an argument it cannot use.
#include "VelkCard.h"

extern "C" {

const char *VELK_CALL velk_card_version(void) { return VELK_CARD_VERSION; }
const char *VELK_CALL velk_card_status_text(StatusCode) { return "reader status"; }
const char *VELK_CALL velk_card_kind_key(int32_t) { return "unknown"; }
const char *VELK_CALL velk_card_kind_name(int32_t, int32_t) { return nullptr; }
int32_t VELK_CALL velk_card_field_count(int32_t) { return 0; }
const char *VELK_CALL velk_card_field_key(int32_t, int32_t) { return nullptr; }
const char *VELK_CALL velk_card_field_label(int32_t, const char *, int32_t) { return nullptr; }
StatusCode VELK_CALL velk_card_field(const CardRecord *, const char *, char *, size_t, size_t *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_set_field(CardRecord *, const char *, const char *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_date(const CardRecord *, int32_t, VelkCardDate *)
{
    return VELK_ERR_ARGUMENT;
}
int32_t VELK_CALL velk_card_today(void) { return 0; }
StatusCode VELK_CALL velk_card_validity(const CardRecord *, int32_t, VelkCardValidity *)
{
    return VELK_ERR_ARGUMENT;
}
const char *VELK_CALL velk_card_validity_key(int32_t) { return nullptr; }
const char *VELK_CALL velk_card_check_key(int32_t) { return nullptr; }
const char *VELK_CALL velk_card_check_title(int32_t, int32_t) { return nullptr; }
const char *VELK_CALL velk_card_result_key(int32_t) { return nullptr; }
StatusCode VELK_CALL velk_card_checks(const CardRecord *, int32_t, VelkCardCheck *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_checks_json(const CardRecord *, int32_t, char *, size_t, size_t *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_verdict(const CardRecord *, int32_t, VelkCardVerdict *)
{
    return VELK_ERR_ARGUMENT;
}
const char *VELK_CALL velk_card_verdict_key(int32_t) { return nullptr; }
const char *VELK_CALL velk_card_verdict_text(int32_t, int32_t) { return nullptr; }
int32_t VELK_CALL velk_card_is_item(const char *) { return 0; }
StatusCode VELK_CALL velk_card_check_items(const char *, char *, size_t, size_t *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_mask_text(int32_t, const char *, char *, size_t, size_t *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_age(const CardRecord *, int32_t, int32_t *)
{
    return VELK_ERR_ARGUMENT;
}
StatusCode VELK_CALL velk_card_json(const CardRecord *, StatusCode, int32_t, const char *, int32_t,
                                    int32_t, char *, size_t, size_t *)
{
    return VELK_ERR_ARGUMENT;
}
}
