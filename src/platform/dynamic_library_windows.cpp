// Windows: LoadLibraryExW and friends.

#include "dynamic_library.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>

namespace velk::platform {

const char *const kPhotoDecoderName = "DLL_File.dll";

namespace {

constexpr wchar_t kPhotoDecoderNameW[] = L"DLL_File.dll";

// Long enough for any ordinary install folder; a longer one falls back to
// the safe search below rather than taking more stack.
constexpr DWORD kPathChars = 2048;

// Any address inside this DLL identifies its module.
void anchor() noexcept {}

bool path_beside_self(const wchar_t *name, wchar_t (&path)[kPathChars]) noexcept
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&anchor), &self))
        return false;
    const DWORD length = GetModuleFileNameW(self, path, kPathChars);
    if (length == 0 || length >= kPathChars)
        return false;
    const wchar_t *slash = std::wcsrchr(path, L'\\');
    if (slash == nullptr)
        return false;
    const std::size_t folder = static_cast<std::size_t>(slash - path) + 1;
    const std::size_t nameLength = std::wcslen(name);
    if (folder + nameLength + 1 > kPathChars)
        return false;
    std::wmemcpy(path + folder, name, nameLength + 1);
    return true;
}

} // namespace

LibraryHandle load_photo_decoder() noexcept
{
    wchar_t path[kPathChars];
    if (path_beside_self(kPhotoDecoderNameW, path))
        if (HMODULE library = LoadLibraryExW(
                path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
            return library;
    // Never the current folder or PATH, where a planted DLL could wait.
    return LoadLibraryExW(kPhotoDecoderNameW, nullptr,
                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void *find_symbol(LibraryHandle library, const char *name) noexcept
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void release_library(LibraryHandle library) noexcept { FreeLibrary(static_cast<HMODULE>(library)); }

} // namespace velk::platform
