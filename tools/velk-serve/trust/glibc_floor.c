/* The floor builds link Debian's static libgpg-error, which was compiled
 * against a newer glibc than the floor and reads __libc_single_threaded
 * (glibc 2.32) to skip its locks in a program without threads. On older
 * systems the symbol does not exist; this definition says "threads may
 * run", so that the locks are always taken, which is what velk-serve, a
 * program with threads, needs anyway. */
char __libc_single_threaded = 0; /* NOLINT: the C library's own name */
