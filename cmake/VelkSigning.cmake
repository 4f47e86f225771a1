# Authenticode signatures of the Windows builds, with osslsigncode: every
# .exe and .dll of bin/ as it is built, again after an installation that
# strips them (the MSI's layout, the SDK zip's), and the MSIs. Without
# VELK_SIGN_PKCS12 nothing is signed.
#
#   VELK_SIGN_PKCS12         the code-signing key and certificate (.p12/.pfx)
#   VELK_SIGN_PASSWORD_FILE  a file holding that file's password
#   VELK_SIGN_TIMESTAMP_URL  an RFC 3161 timestamp server (releases), so that
#                            the signatures outlive the certificate
#
# Keys never go into the source tree: a release's come from where its
# builder keeps them; the Windows legs make throwaway ones in the build tree.

set(VELK_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file that signs the Windows binaries and MSIs")
set(VELK_SIGN_PASSWORD_FILE "" CACHE FILEPATH "file holding the PKCS#12 file's password")
set(VELK_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures")

set(VELK_SIGNING OFF)
if(VELK_SIGN_PKCS12)
    if(NOT WIN32)
        message(FATAL_ERROR "VELK_SIGN_PKCS12: only the Windows builds are signed")
    endif()
    foreach(file VELK_SIGN_PKCS12 VELK_SIGN_PASSWORD_FILE)
        if(NOT ${file} OR NOT EXISTS ${${file}})
            message(FATAL_ERROR "${file}: no such file '${${file}}'")
        endif()
    endforeach()
    find_program(VELK_OSSLSIGNCODE osslsigncode REQUIRED DOC "osslsigncode (Debian osslsigncode)")
    set(VELK_SIGNING ON)
    # The one script that signs, with the settings in it, for the build's
    # own steps, CPack and packaging/windows-sdk.sh alike.
    set(VELK_SIGN_SCRIPT ${PROJECT_BINARY_DIR}/velk-sign.cmake)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/velk-sign.cmake.in ${VELK_SIGN_SCRIPT} @ONLY)
else()
    # A tree configured unsigned again signs nothing, the SDK script included.
    file(REMOVE ${PROJECT_BINARY_DIR}/velk-sign.cmake)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/VelkBuildTargets.cmake)

# velk_sign_step(<variable> <path>): in <variable>, the COMMAND that signs
# <path> (a file, or every .exe, .dll and .msi under a folder) for an
# add_custom_command or add_custom_target; nothing when unsigned.
function(velk_sign_step variable path)
    if(VELK_SIGNING)
        set(${variable} COMMAND ${CMAKE_COMMAND} -DVELK_SIGN_PATH=${path} -P ${VELK_SIGN_SCRIPT}
            PARENT_SCOPE)
    else()
        set(${variable} "" PARENT_SCOPE)
    endif()
endfunction()

# Every program and library that lands in bin/ (what an installation
# holds; the tests' own build elsewhere) is signed once it is built: a
# stamp per target, so that a target is signed again only when relinked
# or given another key.
function(velk_sign_built_binaries)
    if(NOT VELK_SIGNING)
        return()
    endif()
    velk_build_targets(targets ${PROJECT_SOURCE_DIR})
    set(stamps "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$"
           AND output STREQUAL VELK_OUTPUT_DIR)
            set(stamp ${PROJECT_BINARY_DIR}/signed/${target}.stamp)
            add_custom_command(OUTPUT ${stamp}
                COMMAND ${CMAKE_COMMAND} -DVELK_SIGN_PATH=$<TARGET_FILE:${target}>
                        -P ${VELK_SIGN_SCRIPT}
                COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                DEPENDS ${target} ${VELK_SIGN_PKCS12}
                COMMENT "Signing ${target}"
                VERBATIM)
            list(APPEND stamps ${stamp})
        endif()
    endforeach()
    add_custom_target(velk_sign ALL DEPENDS ${stamps})
    if(TARGET msi)
        add_dependencies(msi velk_sign)
    endif()
endfunction()
