// The stand-in photo decoder library: unpack() over the project's codec.

#include "export.hpp"
#include "photo_codec.hpp"

namespace {

// The value every caller passes as the third argument. The stand-in
// insists on it, so that a reader that passes anything else fails its
// tests instead of working only against this decoder.
constexpr int kExpectedArgument = 4112;

constexpr int kRefused = 0;

} // namespace

// Writes velk::codec::kPixelBytes bytes (102 x 126 pixels, R, G, B, bottom
// row first) and nothing beyond. Returns 1 on success; 0 for null
// pointers, a third argument other than 4112 or bytes that are not a
// packed photo; 2 for a packed photo of an unknown version. `pixels` is
// left alone unless 1 is returned.
extern "C" VELK_DECODER_EXPORT int VELK_DECODER_CALL unpack(const unsigned char *photo,
                                                            unsigned char *pixels, int argument)
{
    if (photo == nullptr || pixels == nullptr || argument != kExpectedArgument)
        return kRefused;
    return velk::codec::decode(photo, pixels);
}
