// Counts the library's loads and releases of shared objects. The test
// executable's definitions come first in the global lookup, so the
// library's calls to dlopen and dlclose land here before going on to the
// system's. Built with VELK_LOADER_SPY_COUNTS=0 it only answers whether
// the decoder is loaded.

#include "loader_spy.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

#include "VelkDecompose.h"

#ifndef VELK_LOADER_SPY_COUNTS
#define VELK_LOADER_SPY_COUNTS 1
#endif

namespace {

std::atomic<int> g_decoderLoads{0};
std::atomic<int> g_releases{0};

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

#if VELK_LOADER_SPY_COUNTS
bool names_decoder(const char *file)
{
    if (file == nullptr)
        return false;
    const char *slash = std::strrchr(file, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : file, VELK_DECODER_FILE) == 0;
}

#endif

} // namespace

#if VELK_LOADER_SPY_COUNTS
extern "C" __attribute__((visibility("default"))) void *dlopen(const char *file, int mode)
{
    static const auto real = next<void *(*)(const char *, int)>("dlopen");
    void *handle = real(file, mode);
    if (handle != nullptr && names_decoder(file) && (mode & RTLD_NOLOAD) == 0)
        ++g_decoderLoads;
    return handle;
}

extern "C" __attribute__((visibility("default"))) int dlclose(void *handle)
{
    static const auto real = next<int (*)(void *)>("dlclose");
    ++g_releases;
    return real(handle);
}
#endif

namespace velk::test {

bool loader_spy_available() { return VELK_LOADER_SPY_COUNTS != 0; }
int decoder_loads() { return g_decoderLoads.load(); }
int library_releases() { return g_releases.load(); }

namespace {

bool loader_knows(const std::string &file)
{
    static const auto real = next<void *(*)(const char *, int)>("dlopen");
    static const auto close = next<int (*)(void *)>("dlclose");
    void *handle = real(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    close(handle);
    return true;
}

// The file beside the library in use, which the library loads first.
std::string decoder_beside_library()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&VELK_ReadIDCard), &info) == 0 || info.dli_fname == nullptr)
        return VELK_DECODER_FILE;
    std::string path = info.dli_fname;
    path.erase(path.rfind('/') + 1);
    return path + VELK_DECODER_FILE;
}

} // namespace

// By name the loader matches a decoder with a soname wherever it came
// from; by full path also one without, such as a build variant.
bool decoder_is_loaded()
{
    return loader_knows(VELK_DECODER_FILE) || loader_knows(decoder_beside_library());
}

} // namespace velk::test
