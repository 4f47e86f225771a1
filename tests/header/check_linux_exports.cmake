# cmake -DLIBRARY=<file> -DEXPECTED_SONAME=<name>
#       [-DEXPECTED=<name,...> -DVERSION_NODE=<node>] -P check_linux_exports.cmake
# Without EXPECTED: VelkDecompose's twelve functions.
if(DEFINED EXPECTED)
    string(REPLACE "," ";" expected "${EXPECTED}")
    list(SORT expected)
else()
    set(expected
        VELK_ClosePort VELK_FindIDCard VELK_GetCOMBaud VELK_GetSAMIDToStr
        VELK_GetSAMStatus VELK_OpenPort VELK_ReadIDCard VELK_ResetSAM
        VELK_SelectIDCard VELK_SetCOMBaud VELK_StartFindIDCard cardInfoDecode)
endif()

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

if(DEFINED VERSION_NODE)
    execute_process(COMMAND readelf -W --dyn-syms ${LIBRARY} OUTPUT_VARIABLE table)
    foreach(name IN LISTS expected)
        if(NOT table MATCHES " ${name}@@${VERSION_NODE}\n")
            message(FATAL_ERROR "${name} is not exported in the version node ${VERSION_NODE}")
        endif()
    endforeach()
endif()

execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[${EXPECTED_SONAME}\\]")
    message(FATAL_ERROR "soname is not ${EXPECTED_SONAME}:\n${dynamic}")
endif()
message(STATUS "exports and soname as expected")
