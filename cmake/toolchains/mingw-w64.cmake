# What the mingw-w64 cross builds share; included by the toolchain file of
# each architecture after it has set
#
#   CMAKE_SYSTEM_PROCESSOR  x86_64 or i686
#   VELK_MINGW_PREFIX       the compilers' target triple
#   VELK_WINE_PACKAGE       the Debian package that holds the Wine loader
#   VELK_WINE_LOADER        the loader's file name in that package
#   VELK_WINE_SERVER        the server's file name in that package
#
# The -posix compilers give std::thread and std::mutex through winpthread.
# Every binary links the GCC runtime, libstdc++ and winpthread statically,
# so VelkDecompose.dll imports nothing but system DLLs and the reader
# library, and Wine needs no MinGW DLL on its search path.

set(CMAKE_SYSTEM_NAME Windows)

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

# The Wine loader and server are not on PATH on Debian (each Wine package
# keeps them in a folder of its own), so ask the package where it put them
# instead of guessing. Programs only: the packages also hold documentation
# under the same names.
macro(velk_find_in_wine_package var name description)
    if(NOT ${var})
        if(NOT DEFINED velk_wine_package_files)
            execute_process(COMMAND dpkg -L ${VELK_WINE_PACKAGE}
                            OUTPUT_VARIABLE velk_wine_package_files
                            RESULT_VARIABLE velk_dpkg_result
                            ERROR_QUIET)
            if(NOT velk_dpkg_result EQUAL 0)
                set(velk_wine_package_files "")
            endif()
            string(REPLACE "\n" ";" velk_wine_package_files "${velk_wine_package_files}")
        endif()
        foreach(file IN LISTS velk_wine_package_files)
            if(file MATCHES "/${name}$" AND NOT file MATCHES "/share/"
               AND NOT IS_DIRECTORY "${file}" AND EXISTS "${file}")
                set(${var} "${file}" CACHE FILEPATH "${description}")
                break()
            endif()
        endforeach()
    endif()
endmacro()

velk_find_in_wine_package(VELK_WINE ${VELK_WINE_LOADER} "Wine loader that runs the tests")
velk_find_in_wine_package(VELK_WINESERVER ${VELK_WINE_SERVER} "Wine server of that loader")
if(VELK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VELK_WINE}")
else()
    message(WARNING "${VELK_WINE_PACKAGE} is not installed (dpkg -L ${VELK_WINE_PACKAGE}): the tests cannot run")
endif()
