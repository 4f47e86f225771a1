# The header-only libraries the tools use, as INTERFACE targets:
#
#   velk_json   nlohmann-json        <nlohmann/json.hpp>
#   velk_cli11  CLI11                <CLI/CLI.hpp>
#   velk_boost  Boost (asio, beast)  <boost/asio.hpp>, <boost/beast.hpp>
#   velk_stb    stb_image_write      <stb/stb_image_write.h>
#   velk_toml   toml11               <toml.hpp>
#
# Natively they come from the compiler's own search path (/usr/include).
# A mingw-w64 build and a Zig build (whose C library headers are those of
# the glibc floor, not the host's) must never see the host's /usr/include,
# so there each library is reached through a folder of its own under the
# build tree that holds nothing but a link to that one library's headers.

set(VELK_HEADER_ONLY_ROOT ${PROJECT_BINARY_DIR}/header-only)
set(velk_header_only_isolated OFF)
if((WIN32 AND CMAKE_CROSSCOMPILING) OR VELK_ZIG_BUILD)
    set(velk_header_only_isolated ON)
endif()

# velk_header_only(<target> <package> <path under /usr/include>
#                  [ALSO <paths beside it>...] [LINK <libraries>...])
# The path is the library's folder of headers, or its one header; ALSO
# names more of the library's paths in the same folder (a top header and
# the folder it includes from).
function(velk_header_only target package path)
    cmake_parse_arguments(ARG "" "" "ALSO;LINK" ${ARGN})
    find_path(velk_${target}_root ${path}
        PATHS /usr/include /usr/local/include
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
        DOC "folder holding ${path} (Debian package ${package})")
    if(NOT velk_${target}_root)
        message(FATAL_ERROR "${path} not found: install ${package} (scripts/setup.sh)")
    endif()
    add_library(${target} INTERFACE)
    if(velk_header_only_isolated)
        set(folder ${VELK_HEADER_ONLY_ROOT}/${target})
        get_filename_component(parent ${folder}/${path} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        foreach(each ${path} ${ARG_ALSO})
            if(NOT EXISTS ${folder}/${each})
                file(CREATE_LINK ${velk_${target}_root}/${each} ${folder}/${each} SYMBOLIC)
            endif()
        endforeach()
        target_include_directories(${target} SYSTEM INTERFACE ${folder})
    endif()
    if(ARG_LINK)
        target_link_libraries(${target} INTERFACE ${ARG_LINK})
    endif()
endfunction()

velk_header_only(velk_json nlohmann-json3-dev nlohmann)
velk_header_only(velk_cli11 libcli11-dev CLI)
velk_header_only(velk_stb libstb-dev stb/stb_image_write.h)
velk_header_only(velk_toml libtoml11-dev toml.hpp ALSO toml)
if(WIN32)
    velk_header_only(velk_boost libboost-dev boost LINK ws2_32 mswsock)
    # Asio wants to know the oldest Windows it must run on: Windows 7.
    target_compile_definitions(velk_boost INTERFACE _WIN32_WINNT=0x0601)
else()
    find_package(Threads REQUIRED)
    velk_header_only(velk_boost libboost-dev boost LINK Threads::Threads)
endif()
