// The one place that says which parts of stb_image the codec uses. The
// header comes from a folder added as a system include, which keeps its
// warnings out of ours.
#ifndef VELK_STUBS_STB_IMAGE_CONFIG_HPP
#define VELK_STUBS_STB_IMAGE_CONFIG_HPP

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
// Files are read by the caller, so paths need no translation on Windows.
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR

#include <stb/stb_image.h>

#endif
