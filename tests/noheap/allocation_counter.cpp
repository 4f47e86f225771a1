// How allocations are seen:
//  - plain builds replace malloc and its relatives; glibc's own entry
//    points (__libc_malloc, ...) do the work. operator new of the C++
//    library allocates through malloc, so it is counted too;
//  - sanitizer builds, whose runtime owns malloc, install the sanitizer's
//    allocation hook instead, which sees malloc and operator new alike.
// dlopen and dlclose are wrapped so that what the loader allocates is
// counted apart. The test executable exports both wrappers, so the
// library's calls land here first.

#include "allocation_counter.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELK_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELK_SANITIZED_HEAP 1
#endif

#if defined(VELK_SANITIZED_HEAP)
// The sanitizer runtimes' hook (GCC ships the runtime but not its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *,
                                                                          std::size_t),
                                                         void (*onFree)(const volatile void *));
#endif

namespace {

thread_local bool t_counting = false;
thread_local int t_loaderDepth = 0;
std::atomic<long> g_outside{0};
std::atomic<long> g_inside{0};

void note_allocation()
{
    if (!t_counting)
        return;
    if (t_loaderDepth > 0)
        ++g_inside;
    else
        ++g_outside;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Looked up before any counting starts: dlsym may allocate itself.
const auto g_dlopen = next<void *(*)(const char *, int)>("dlopen");
const auto g_dlclose = next<int (*)(void *)>("dlclose");

struct LoaderScope {
    LoaderScope() { ++t_loaderDepth; }
    ~LoaderScope() { --t_loaderDepth; }
};

#if defined(VELK_SANITIZED_HEAP)
void on_malloc(const volatile void *, std::size_t) { note_allocation(); }
void on_free(const volatile void *) {}
const int g_hooks = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
#endif

} // namespace

// Exported in spite of the hidden-by-default visibility of this build.
#define VELK_INTERPOSE __attribute__((visibility("default")))

extern "C" VELK_INTERPOSE void *dlopen(const char *file, int mode)
{
    LoaderScope scope;
    return g_dlopen(file, mode);
}

extern "C" VELK_INTERPOSE int dlclose(void *handle)
{
    LoaderScope scope;
    return g_dlclose(handle);
}

#if !defined(VELK_SANITIZED_HEAP)
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

VELK_INTERPOSE void *malloc(std::size_t size)
{
    note_allocation();
    return __libc_malloc(size);
}

VELK_INTERPOSE void *calloc(std::size_t count, std::size_t size)
{
    note_allocation();
    return __libc_calloc(count, size);
}

VELK_INTERPOSE void *realloc(void *block, std::size_t size)
{
    note_allocation();
    return __libc_realloc(block, size);
}

VELK_INTERPOSE void *memalign(std::size_t alignment, std::size_t size)
{
    note_allocation();
    return __libc_memalign(alignment, size);
}

VELK_INTERPOSE void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

VELK_INTERPOSE int posix_memalign(void **block, std::size_t alignment, std::size_t size)
{
    *block = memalign(alignment, size);
    return *block != nullptr ? 0 : ENOMEM;
}

VELK_INTERPOSE void free(void *block) { __libc_free(block); }
}
#endif

namespace velk::test {

AllocationCount::AllocationCount()
{
    g_outside = 0;
    g_inside = 0;
    t_counting = true;
}

AllocationCount::~AllocationCount() { t_counting = false; }

long AllocationCount::outside_loader() const { return g_outside.load(); }
long AllocationCount::inside_loader() const { return g_inside.load(); }

} // namespace velk::test
