// Linux and other POSIX systems: dlopen and friends.

#include "library_modules.hpp"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sstream>

namespace velk::tools {

const char *const kLibraryName = VELK_LIBRARY_FILE;
const char *const kReaderName = "libmoxapi.so";
const char *const kDecoderName = "libDLL_File.so";

namespace {

std::string last_error()
{
    const char *text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

std::vector<std::string> split_path_list(const char *list)
{
    std::vector<std::string> folders;
    if (list == nullptr)
        return folders;
    std::istringstream in(list);
    std::string folder;
    // An empty entry means the current folder, which is never searched.
    while (std::getline(in, folder, ':'))
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

} // namespace

Module::Module(Module &&other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Module &Module::operator=(Module &&other) noexcept
{
    if (this != &other) {
        if (handle_ != nullptr)
            dlclose(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

Module::~Module()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

void *Module::symbol(const char *name) const { return dlsym(handle_, name); }

std::string Module::path() const
{
    link_map *map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    // The folder made absolute, the file name as the loader took it: a
    // soname link stays a soname link.
    std::string taken = map->l_name;
    char folder[PATH_MAX];
    if (realpath(folder_of(taken).c_str(), folder) == nullptr)
        return taken;
    return path_in(folder, taken.substr(taken.rfind('/') + 1).c_str());
}

Module Module::load_file(const std::string &path, std::string &error)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = last_error();
    return Module(handle);
}

Module Module::load_by_name(const char *name, std::string &error)
{
    // A name without a slash is looked up along the loader's configured
    // paths only, never in the current folder.
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = last_error();
    return Module(handle);
}

Module Module::load_decoder_by_name(std::string &error)
{
    return load_by_name(kDecoderName, error);
}

Module Module::already_loaded(const char *name)
{
    return Module(dlopen(name, RTLD_NOW | RTLD_NOLOAD));
}

std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = '\0';
    return folder_of(path);
}

std::string folder_of(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string path_in(const std::string &folder, const char *name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool file_exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> dependency_folders()
{
    return split_path_list(std::getenv("LD_LIBRARY_PATH"));
}

std::vector<std::string> missing_imports(const std::string &) { return {}; }

std::vector<std::string> library_folders()
{
    std::vector<std::string> folders = dependency_folders();
    const std::string self = program_folder();
    folders.push_back(path_in(self, VELK_LIBDIR_FROM_BINDIR));
    folders.push_back(self);
    // Shown in messages: /opt/velkdecompose/lib, not .../bin/../lib.
    for (std::string &folder : folders) {
        char resolved[PATH_MAX];
        if (realpath(folder.c_str(), resolved) != nullptr)
            folder = resolved;
    }
    return folders;
}

} // namespace velk::tools
