// The names an application shows beside the card's data, in Chinese and
// English: fields, kinds and verdicts. The English field and kind names
// are those of the record layout (card_fields.hpp), which the tools print.
#ifndef VELK_CARD_CARD_LABELS_HPP
#define VELK_CARD_CARD_LABELS_HPP

#include <string_view>

#include "VelkDecompose.h"

namespace velk::card {

// The Chinese label of the kind's field `key`; null when it has none.
const char *chinese_field_label(CardKind kind, std::string_view key);

// "居民身份证", ...; "未知证件" for an unknown kind.
const char *chinese_kind_name(CardKind kind);

} // namespace velk::card

#endif
