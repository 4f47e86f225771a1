/* Loaded into velk-serve with LD_PRELOAD: right after the service removes
 * the file named by $VELK_PLANT_AT, a link to $VELK_PLANT_TARGET is put in
 * its place, as another account racing the service would, between the
 * removal of a stale temporary file and the open that follows. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((visibility("default"))) int unlink(const char *path)
{
    int (*real_unlink)(const char *) = (int (*)(const char *))dlsym(RTLD_NEXT, "unlink");
    const int result = real_unlink(path);
    const char *at = getenv("VELK_PLANT_AT");
    const char *target = getenv("VELK_PLANT_TARGET");
    if (at != NULL && target != NULL && strcmp(path, at) == 0)
        (void)symlink(target, path);
    return result;
}
