// CardOnReader for tables of many cases. The decoder's presence is asked
// of the loader by full path, which also finds a decoder library without a
// soname (loader_presence.cpp).
#ifndef VELK_TESTS_FAULT_FIXTURE_HPP
#define VELK_TESTS_FAULT_FIXTURE_HPP

#include <dlfcn.h>

#include <string>

#include "read_fixture.hpp"

namespace velk::test {

// Whether the loader holds the photo decoder beside the library in use.
inline bool decoder_loaded_beside_library()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&VELK_ReadIDCard), &info) == 0 || !info.dli_fname)
        return false;
    std::string path = info.dli_fname;
    path.erase(path.rfind('/') + 1);
    void *handle = dlopen((path + VELK_DECODER_FILE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

using FaultFixture = CardOnReader;

} // namespace velk::test

#endif
