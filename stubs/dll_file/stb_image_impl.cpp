// The stb_image implementation, compiled once for the codec library.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image_config.hpp"
