// Entry point of VelkDecompose.dll. The library has nothing to set up or
// tear down; it only declines the per-thread notifications it has no use
// for, so that thread start and exit in the host stay cheap.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
