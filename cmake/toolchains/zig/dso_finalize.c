/* Linked into every shared library of a Zig build. GCC's start files run
 * __cxa_finalize for a library as it is unloaded, which runs the
 * destructors of its static objects then; Zig's do not, so a library
 * unloaded with dlclose would leave them registered, and the program would
 * call into unmapped code at exit. */
extern void __cxa_finalize(void *dso);
extern void *__dso_handle;

__attribute__((destructor)) static void velk_run_static_destructors(void)
{
    __cxa_finalize(&__dso_handle);
}
