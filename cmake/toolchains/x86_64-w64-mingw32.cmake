# Cross build for 64-bit Windows with mingw-w64, tests run under Wine.
#
# The -posix compilers give std::thread and std::mutex through winpthread.
# Every binary links the GCC runtime, libstdc++ and winpthread statically,
# so VelkDecompose.dll imports nothing but system DLLs and the reader
# library, and Wine needs no MinGW DLL on its search path.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The Wine loader and server are not on PATH on Debian (the wine64 package
# keeps them in a folder of its own), so ask the package where it put them
# instead of guessing. Programs only: the package also holds documentation
# named wine64.
macro(velk_find_in_wine64 var name description)
    if(NOT ${var})
        if(NOT DEFINED velk_wine64_files)
            execute_process(COMMAND dpkg -L wine64
                            OUTPUT_VARIABLE velk_wine64_files
                            RESULT_VARIABLE velk_dpkg_result
                            ERROR_QUIET)
            if(NOT velk_dpkg_result EQUAL 0)
                set(velk_wine64_files "")
            endif()
            string(REPLACE "\n" ";" velk_wine64_files "${velk_wine64_files}")
        endif()
        foreach(file IN LISTS velk_wine64_files)
            if(file MATCHES "/${name}$" AND NOT file MATCHES "/share/"
               AND NOT IS_DIRECTORY "${file}" AND EXISTS "${file}")
                set(${var} "${file}" CACHE FILEPATH "${description}")
                break()
            endif()
        endforeach()
    endif()
endmacro()

velk_find_in_wine64(VELK_WINE wine64 "Wine loader that runs the tests")
velk_find_in_wine64(VELK_WINESERVER wineserver64 "Wine server of that loader")
if(VELK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELK_WINE}")
else()
    message(WARNING "wine64 is not installed (dpkg -L wine64): the tests cannot run")
endif()
