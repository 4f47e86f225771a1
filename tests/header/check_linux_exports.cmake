# cmake -DLIBRARY=<file> -DEXPECTED_SONAME=<name> -P check_linux_exports.cmake
set(expected
    VELK_ClosePort VELK_FindIDCard VELK_GetCOMBaud VELK_GetSAMIDToStr
    VELK_GetSAMStatus VELK_OpenPort VELK_ReadIDCard VELK_ResetSAM
    VELK_SelectIDCard VELK_SetCOMBaud VELK_StartFindIDCard cardInfoDecode)

execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TDBRW] [A-Za-z_][A-Za-z0-9_]*" lines "${symbols}")
set(exported)
foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-f]+ [TDBRW] " "" name "${line}")
    list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exports differ\n  expected: ${expected}\n  found:    ${exported}")
endif()

execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[${EXPECTED_SONAME}\\]")
    message(FATAL_ERROR "soname is not ${EXPECTED_SONAME}:\n${dynamic}")
endif()
message(STATUS "exports and soname as expected")
