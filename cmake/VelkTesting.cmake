# velk_add_gtest(<name> SOURCES <files>... [LIBRARIES <targets>...]
#                [ENVIRONMENT <VAR=value>...] [LABELS <labels>...])
#
# One GoogleTest executable registered as ONE CTest test: each executable
# runs once, all of its cases in one process (starting a Windows program
# under Wine costs about half a second, so never once per case). It runs in
# bin/, where a Windows test program finds VelkDecompose.dll and the reader
# through the current folder, as it builds into tests/bin. The Windows and
# the Zig builds (whose C++ runtime is not Debian's libstdc++) build
# GoogleTest from Debian's sources.
if((CMAKE_CROSSCOMPILING AND WIN32) OR VELK_ZIG_BUILD)
    if(NOT TARGET gtest)
        set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        # SYSTEM: quiet in our warnings, as the installed headers are natively.
        add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    endif()
    set(VELK_GTEST_LIBS gtest gmock gtest_main)
else()
    find_package(GTest REQUIRED)
    set(VELK_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
endif()

function(velk_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_property(GLOBAL APPEND PROPERTY VELK_GTEST_PROGRAMS ${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} ${VELK_GTEST_LIBS} velk_warnings)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no
             WORKING_DIRECTORY ${VELK_OUTPUT_DIR})
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
