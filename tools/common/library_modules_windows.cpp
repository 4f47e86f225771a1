// Windows: LoadLibraryExW and friends. Paths cross as UTF-8.

#include "library_modules.hpp"

#include "windows_text.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velk::tools {

const char *const kLibraryName = "VelkDecompose.dll";
const char *const kReaderName = "moxapi.dll";
const char *const kDecoderName = "DLL_File.dll";

namespace {

std::string module_file(HMODULE module)
{
    wchar_t path[2048];
    const DWORD length = GetModuleFileNameW(module, path, 2048);
    if (length == 0 || length >= 2048)
        return {};
    return utf8(path);
}

// "error 126: The specified module could not be found."
std::string last_error()
{
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message = "error " + std::to_string(code);
    if (text != nullptr) {
        std::string said = utf8(text);
        LocalFree(text);
        // Its own full stop too: the message goes on after it.
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' ||
                                 said.back() == '.'))
            said.pop_back();
        if (!said.empty())
            message += ": " + said;
    }
    return message;
}

} // namespace

Module::Module(Module &&other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Module &Module::operator=(Module &&other) noexcept
{
    if (this != &other) {
        if (handle_ != nullptr)
            FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

Module::~Module()
{
    if (handle_ != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

void *Module::symbol(const char *name) const
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string Module::path() const { return module_file(static_cast<HMODULE>(handle_)); }

Module Module::load_file(const std::string &path, std::string &error)
{
    // The library's own imports (the reader library) are found beside it,
    // as they are for an application that keeps them in its folder.
    HMODULE module = LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        error = last_error();
    return Module(module);
}

Module Module::load_by_name(const char *name, std::string &error)
{
    // Windows' standard search, as for a program that imports it.
    HMODULE module = LoadLibraryExW(wide(name).c_str(), nullptr, 0);
    if (module == nullptr)
        error = last_error();
    return Module(module);
}

Module Module::load_decoder_by_name(std::string &error)
{
    // Exactly the library's fallback: never the current folder or PATH.
    HMODULE module =
        LoadLibraryExW(wide(kDecoderName).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        error = last_error();
    return Module(module);
}

Module Module::already_loaded(const char *name)
{
    HMODULE module = nullptr;
    // Counted, so that the module's release matches.
    if (!GetModuleHandleExW(0, wide(name).c_str(), &module))
        return {};
    return Module(module);
}

std::string program_folder() { return folder_of(module_file(nullptr)); }

std::string folder_of(const std::string &path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string path_in(const std::string &folder, const char *name)
{
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/')
        return folder + name;
    return folder + "\\" + name;
}

bool file_exists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::string> library_folders() { return {program_folder()}; }

std::vector<std::string> dependency_folders() { return {}; }

std::vector<std::string> missing_imports(const std::string &path)
{
    std::vector<std::string> missing;
    // Mapped as an image without its imports, so that its import table
    // can be read where a normal load would fail.
    const HMODULE image = LoadLibraryExW(wide(path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (image == nullptr)
        return missing;
    const auto *base = reinterpret_cast<const unsigned char *>(image);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const std::string folder = folder_of(path);
    if (imports.VirtualAddress != 0 && imports.Size != 0) {
        for (const auto *entry =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
             entry->Name != 0; ++entry) {
            const char *name = reinterpret_cast<const char *>(base + entry->Name);
            // Beside the library first, as the loader looks for a library
            // loaded by its path; then Windows' standard search.
            const std::string beside = path_in(folder, name);
            std::string error;
            const Module dependency = file_exists(beside) ? Module::load_file(beside, error)
                                                          : Module::load_by_name(name, error);
            if (!dependency)
                missing.emplace_back(name);
        }
    }
    FreeLibrary(image);
    return missing;
}

} // namespace velk::tools
