#include "stb_bmp_peer.hpp"

#include <cstring>

#include "VelkDecompose.h"

// Only the writer's memory interface is wanted: no file output.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace velk::bench {
namespace {

struct Sink {
    std::uint8_t *out;
    std::size_t capacity;
    std::size_t size;
    bool overflow;
};

void append(void *context, void *data, int size)
{
    auto *sink = static_cast<Sink *>(context);
    const auto bytes = static_cast<std::size_t>(size);
    if (sink->overflow || bytes > sink->capacity - sink->size) {
        sink->overflow = true;
        return;
    }
    std::memcpy(sink->out + sink->size, data, bytes);
    sink->size += bytes;
}

} // namespace

std::size_t stb_write_bmp(const std::uint8_t *pixels, std::uint8_t *out, std::size_t capacity)
{
    // The photo decoder delivers the bottom row first, the order a BMP
    // stores; without this the writer would turn the rows around. The flag
    // may be per thread, so it is set on every call.
    stbi_flip_vertically_on_write(1);
    Sink sink{out, capacity, 0, false};
    if (stbi_write_bmp_to_func(append, &sink, VELK_PHOTO_WIDTH, VELK_PHOTO_HEIGHT, 3, pixels) ==
            0 ||
        sink.overflow)
        return 0;
    return sink.size;
}

} // namespace velk::bench
