// Linux and other POSIX systems: dlopen and friends.

#include "dynamic_library.hpp"

#include <dlfcn.h>

#include <climits>
#include <cstring>

namespace velk::platform {

const char *const kPhotoDecoderName = "libDLL_File.so";

namespace {

// Any address inside this library tells dladdr which file it came from.
void anchor() noexcept {}

// Writes "<folder of this library>/<name>" to `path`; false when this
// library's file is unknown or the result would not fit.
bool path_beside_self(const char *name, char (&path)[PATH_MAX]) noexcept
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&anchor), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return false;
    const std::size_t folder = static_cast<std::size_t>(slash - info.dli_fname) + 1;
    const std::size_t nameLength = std::strlen(name);
    if (folder + nameLength + 1 > sizeof path)
        return false;
    std::memcpy(path, info.dli_fname, folder);
    std::memcpy(path + folder, name, nameLength + 1);
    return true;
}

} // namespace

LibraryHandle load_photo_decoder() noexcept
{
    char path[PATH_MAX];
    if (path_beside_self(kPhotoDecoderName, path))
        if (void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL))
            return library;
    // A bare name without a slash is never looked up in the current
    // folder, only along the loader's configured paths.
    return dlopen(kPhotoDecoderName, RTLD_NOW | RTLD_LOCAL);
}

void *find_symbol(LibraryHandle library, const char *name) noexcept { return dlsym(library, name); }

void release_library(LibraryHandle library) noexcept { dlclose(library); }

} // namespace velk::platform
