// Loading the library and the two outside libraries at run time, so that
// velk-doctor and velk-serve start without them and can say which file
// each one came from, or why it did not load, instead of failing to start
// the way a program linked against them would. One implementation file
// per platform.
#ifndef VELK_TOOLS_LIBRARY_MODULES_HPP
#define VELK_TOOLS_LIBRARY_MODULES_HPP

#include <optional>
#include <string>
#include <vector>

namespace velk::tools {

// The file names on this platform.
extern const char *const kLibraryName; // libVelkDecompose.so.1, VelkDecompose.dll
extern const char *const kReaderName;  // libmoxapi.so, moxapi.dll
extern const char *const kDecoderName; // libDLL_File.so, DLL_File.dll

// A loaded library, released when it goes out of scope.
class Module {
public:
    Module() = default;
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    Module(Module &&other) noexcept;
    Module &operator=(Module &&other) noexcept;
    ~Module();

    explicit operator bool() const { return handle_ != nullptr; }

    // The address of an exported function, or null.
    void *symbol(const char *name) const;

    // The file the system loader took.
    std::string path() const;

    // Loads the file at `path`; its own dependencies are looked for beside
    // it first (Windows; on Linux its run path says so).
    static Module load_file(const std::string &path, std::string &error);

    // Loads `name` along the system loader's search path, as a program
    // that links it would find it.
    static Module load_by_name(const char *name, std::string &error);

    // The photo decoder's second place as the library looks for it: on
    // Windows the application's folder and the system folder, on Linux
    // the loader's search path.
    static Module load_decoder_by_name(std::string &error);

    // `name` if the process has loaded it already (as a dependency of
    // the library), else an empty module.
    static Module already_loaded(const char *name);

private:
    explicit Module(void *handle) : handle_(handle) {}
    void *handle_ = nullptr;
};

// The folder of this program, without a trailing separator.
std::string program_folder();

// The folder part of a file's path, and a file's path in a folder.
std::string folder_of(const std::string &path);
std::string path_in(const std::string &folder, const char *name);

bool file_exists(const std::string &path);

// Where the library is looked for before the system loader's own search:
// on Linux the folders of LD_LIBRARY_PATH, then the library folder of an
// installation beside this program and this program's folder (a build
// tree); on Windows this program's folder, the first place Windows
// looks. The first that holds the library's file is where a program
// would load it from.
std::vector<std::string> library_folders();

// Extra places the loader looks for the library's dependencies before
// its own folder: LD_LIBRARY_PATH on Linux, nothing on Windows.
std::vector<std::string> dependency_folders();

// The libraries the file at `path` imports that do not load from where
// the loader looks for them (its own folder first), each import tried one
// by one: what a Windows loader's "error 126" leaves unsaid. Empty on
// Linux, whose loader names the missing file itself, and when all load.
std::vector<std::string> missing_imports(const std::string &path);

// Why the library at `libraryFile` (empty: found by name) does not load
// when it is for want of the reader library: what was looked for where
// and what to do, in an administrator's words; empty when the reader
// library is there and loads. Shared by velk-serve and velk-doctor.
std::string reader_library_absence(const std::string &libraryFile);

} // namespace velk::tools

#endif
