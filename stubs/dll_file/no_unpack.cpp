// A photo decoder library that lacks unpack(): it exports a function of
// the same shape under a different spelling, the way a wrong or damaged
// build of the decoder would, so that the reader's "unpack not found"
// path can be tested.

#include "export.hpp"

extern "C" VELK_DECODER_EXPORT int VELK_DECODER_CALL Unpack(const unsigned char *photo,
                                                            unsigned char *pixels, int argument)
{
    (void)photo;
    (void)pixels;
    (void)argument;
    return 1;
}
