// What differs between Windows and Linux: finding, loading and releasing
// the photo decoder library. One implementation file per platform.
#ifndef VELK_PLATFORM_DYNAMIC_LIBRARY_HPP
#define VELK_PLATFORM_DYNAMIC_LIBRARY_HPP

namespace velk::platform {

// An opaque handle of the system loader; null when nothing is loaded.
using LibraryHandle = void *;

// The photo decoder's file name on this platform.
extern const char *const kPhotoDecoderName;

// Loads the photo decoder library: first by full path from the folder that
// holds this library, then by the platform's safe search (Windows: the
// application's folder and the system folder; Linux: the loader's normal
// search). Never from the current folder. Returns null when not found.
LibraryHandle load_photo_decoder() noexcept;

// The address of an exported function, or null.
void *find_symbol(LibraryHandle library, const char *name) noexcept;

// Releases a handle returned by load_photo_decoder.
void release_library(LibraryHandle library) noexcept;

} // namespace velk::platform

#endif
