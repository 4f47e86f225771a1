// The built-in sample card, served when no card file is named.
#ifndef VELK_STUBS_MOXSIM_SAMPLE_CARD_HPP
#define VELK_STUBS_MOXSIM_SAMPLE_CARD_HPP

#include "card_data.hpp"

namespace velk::moxsim {

// A resident identity card of a fictional holder.
support::TextBlock sample_text();

// The packed photo of the sample card; card files without a photo of
// their own get it too.
PhotoBytes sample_photo();

// MOX_FINGERPRINT_SIZE bytes: "FP", then a fixed pattern.
Bytes sample_fingerprint();

CardData sample_card();

} // namespace velk::moxsim

#endif
