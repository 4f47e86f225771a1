# Cross build for 32-bit Windows with mingw-w64, tests run under 32-bit
# Wine. The 32-bit loader and its server come in Debian's wine32:i386.

set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELK_MINGW_PREFIX i686-w64-mingw32)
set(VELK_WINE_PACKAGE wine32)
set(VELK_WINE_LOADER wine)
set(VELK_WINE_SERVER wineserver32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
