# Cross build for 64-bit Windows with mingw-w64, tests run under Wine.

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELK_MINGW_PREFIX x86_64-w64-mingw32)
set(VELK_WINE_PACKAGE wine64)
set(VELK_WINE_LOADER wine64)
set(VELK_WINE_SERVER wineserver64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
