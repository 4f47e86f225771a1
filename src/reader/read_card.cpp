// VELK_ReadIDCard: text, photo and fingerprint data in one call.

#include "VelkDecompose.h"
#include "moxapi.h"

#include <cstring>

#include "../photo/photo_bitmap.hpp"
#include "../platform/dynamic_library.hpp"
#include "../platform/foreign_call.hpp"

namespace velk::reader {
namespace {

static_assert(VELK_TEXT_BLOCK_SIZE == MOX_TEXT_SIZE && VELK_PHOTO_SIZE == MOX_PHOTO_SIZE);
static_assert(VELK_FINGERPRINT_SIZE == MOX_FINGERPRINT_SIZE);

// The decoder's output buffer is larger than its 102 x 126 pixels: it is
// sized like the bitmap, as the decoder expects.
constexpr std::size_t kPixelBufferBytes = photo::kBitmapBytes;
constexpr int kUnpackArgument = 0x1010;
constexpr int kUnpackSuccess = 1;

using UnpackFunction = int(VELK_OUTSIDE_CALL *)(const std::uint8_t *photo, std::uint8_t *pixels,
                                                int argument);

enum ReadMode : std::int32_t { kTextAndPhoto = 0, kWithFingerprint = 1 };

// The photo decoder, loaded for one read and released on every way out.
class PhotoDecoder {
public:
    PhotoDecoder() noexcept : library_(platform::load_photo_decoder()) {}
    ~PhotoDecoder() { release(); }
    PhotoDecoder(const PhotoDecoder &) = delete;
    PhotoDecoder &operator=(const PhotoDecoder &) = delete;

    bool loaded() const noexcept { return library_ != nullptr; }

    UnpackFunction unpack() const noexcept
    {
        return reinterpret_cast<UnpackFunction>(platform::find_symbol(library_, "unpack"));
    }

    void release() noexcept
    {
        if (library_ != nullptr)
            platform::release_library(library_);
        library_ = nullptr;
    }

private:
    platform::LibraryHandle library_;
};

StatusCode read_from_reader(std::int32_t port, std::uint8_t *text, std::uint8_t *photo,
                            std::uint8_t *fingerprint, std::uint32_t *fingerprintLen,
                            std::int32_t mode) noexcept
{
    // The lengths the reader reports are not needed: the buffers are
    // zeroed beforehand, so a short write leaves zeros, never stale bytes.
    std::uint32_t textLen = 0;
    std::uint32_t photoLen = 0;
    if (mode == kWithFingerprint)
        return platform::call_outside(MOX_ReadBaseFPMsg, port, text, &textLen, photo, &photoLen,
                                      fingerprint, fingerprintLen, 0);
    return platform::call_outside(MOX_ReadBaseMsg, port, text, &textLen, photo, &photoLen, 0);
}

} // namespace
} // namespace velk::reader

extern "C" StatusCode VELK_CALL VELK_ReadIDCard(int32_t port, CardRecord *record, uint8_t *photoBmp,
                                                int32_t *photoBmpLen, uint8_t *fingerprint,
                                                uint32_t *fingerprintLen, int32_t mode)
{
    using namespace velk;
    using namespace velk::reader;

    if (mode != kTextAndPhoto && mode != kWithFingerprint)
        return VELK_ERR_ARGUMENT;
    if (record == nullptr || photoBmp == nullptr || photoBmpLen == nullptr)
        return VELK_ERR_ARGUMENT;

    std::uint8_t text[VELK_TEXT_BLOCK_SIZE] = {};
    std::uint8_t photo[VELK_PHOTO_SIZE] = {};
    StatusCode status = read_from_reader(port, text, photo, fingerprint, fingerprintLen, mode);
    if (status != VELK_OK)
        return status;

    status = cardInfoDecode(text, record);
    if (status != VELK_OK)
        return status;

    PhotoDecoder decoder;
    if (!decoder.loaded())
        return VELK_ERR_DECODER_MISSING;
    const UnpackFunction unpack = decoder.unpack();
    if (unpack == nullptr)
        return VELK_ERR_DECODER_MISSING;

    std::uint8_t pixels[kPixelBufferBytes] = {};
    if (platform::call_outside(unpack, photo, pixels, kUnpackArgument) != kUnpackSuccess)
        return VELK_ERR_DECODER_FAILED;
    decoder.release();

    // Nothing can fail from here on, so the bitmap goes straight into the
    // caller's buffer.
    photo::assemble_photo_bitmap(pixels, photoBmp);
    *photoBmpLen = static_cast<std::int32_t>(photo::kBitmapBytes);
    return VELK_OK;
}
