# Checks the binary interface of a Windows DLL from its PE headers.
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<file>
#         [-DEXPORTS=<name,...>] [-DEXPORTS_MAY_ADD=ON]
#         -DALLOWED_DLLS=<regex,...>
#         [-DIMPORTS_FROM=<dll> -DIMPORTS=<name,...>]
#         [-DVERSION=<x.y.z>] [-DFORMAT=<objdump format>]
#         -P check_dll_abi.cmake
#
# EXPORTS        the export table's names, exactly (with EXPORTS_MAY_ADD:
#                at least these).
# ALLOWED_DLLS   every imported DLL must match one of these regular
#                expressions, compared in lower case.
# IMPORTS_FROM   the functions imported from this DLL must be IMPORTS,
#                exactly.
# VERSION        the version resource names this file version and product
#                version, and the DLL's own file name as the original one.
# FORMAT         the file format objdump names (pei-i386: a 32-bit PE32
#                image; pei-x86-64: a 64-bit PE32+ image).
# Lists are comma-separated, since CTest would split them at semicolons.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP DLL ALLOWED_DLLS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not given")
    endif()
endforeach()
foreach(var EXPORTS ALLOWED_DLLS IMPORTS)
    if(DEFINED ${var})
        string(REPLACE "," ";" ${var} "${${var}}")
    endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL}
                OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${dump_error}")
endif()

if(DEFINED FORMAT)
    set(magics pei-i386 010b pei-x86-64 020b)
    list(FIND magics ${FORMAT} at)
    math(EXPR at "${at} + 1")
    list(GET magics ${at} magic)
    if(NOT dump MATCHES "file format ${FORMAT}\n" OR NOT dump MATCHES "\nMagic[\t ]+${magic}")
        string(REGEX MATCH "file format [^\n]+" found "${dump}")
        message(FATAL_ERROR "${DLL}: not a ${FORMAT} image (${found})")
    endif()
endif()

# Brackets and semicolons would upset CMake's list handling, and no name
# that matters here contains them.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# The import tables list each DLL as "DLL Name: X" followed by one line per
# function; the export table's names follow "<Ordinal/Name Pointer> Table".
set(section "")
set(dll "")
set(exported)
set(imported_dlls)
set(imported_from_dll)
foreach(line IN LISTS lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
        string(STRIP "${CMAKE_MATCH_1}" dll)
        string(TOLOWER "${dll}" dll)
        list(APPEND imported_dlls ${dll})
        set(section imports)
    elseif(line MATCHES "^<Ordinal/Name Pointer> Table")
        set(section exports)
    elseif(line STREQUAL "")
        if(section STREQUAL "exports")
            set(section "")
        endif()
    elseif(section STREQUAL "imports" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)")
        list(APPEND imports_${dll} ${CMAKE_MATCH_1})
    elseif(section STREQUAL "exports" AND line MATCHES "^\t< *[0-9]+> (.+)$")
        list(APPEND exported ${CMAKE_MATCH_1})
    endif()
endforeach()

set(problems "")
function(sorted_difference out left right)
    set(result ${left})
    if(right)
        list(REMOVE_ITEM result ${right})
    endif()
    list(SORT result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

if(DEFINED EXPORTS)
    sorted_difference(missing "${EXPORTS}" "${exported}")
    sorted_difference(extra "${exported}" "${EXPORTS}")
    if(missing)
        string(APPEND problems "\n  not exported: ${missing}")
    endif()
    if(extra AND NOT EXPORTS_MAY_ADD)
        string(APPEND problems "\n  exported but not part of the interface: ${extra}")
    endif()
endif()

foreach(name IN LISTS imported_dlls)
    set(allowed FALSE)
    foreach(pattern IN LISTS ALLOWED_DLLS)
        if(name MATCHES "^${pattern}$")
            set(allowed TRUE)
        endif()
    endforeach()
    if(NOT allowed)
        string(APPEND problems "\n  imports from ${name}: ${imports_${name}}")
    endif()
endforeach()

if(DEFINED IMPORTS_FROM)
    string(TOLOWER "${IMPORTS_FROM}" from)
    sorted_difference(missing "${IMPORTS}" "${imports_${from}}")
    sorted_difference(extra "${imports_${from}}" "${IMPORTS}")
    if(NOT from IN_LIST imported_dlls)
        string(APPEND problems "\n  does not import ${IMPORTS_FROM}")
    elseif(missing OR extra)
        string(APPEND problems
               "\n  from ${IMPORTS_FROM} imports ${imports_${from}}"
               "\n    missing: ${missing}\n    not allowed: ${extra}")
    endif()
endif()

# The version resource's strings are UTF-16, each key followed by its value.
if(DEFINED VERSION)
    get_filename_component(file_name ${DLL} NAME)
    file(STRINGS ${DLL} resource_strings ENCODING UTF-16LE REGEX "^[A-Za-z0-9._ -]+$")
    foreach(entry "FileVersion=${VERSION}" "ProductVersion=${VERSION}"
                  "OriginalFilename=${file_name}")
        string(REPLACE "=" ";" entry "${entry}")
        list(GET entry 0 key)
        list(GET entry 1 expected)
        list(FIND resource_strings ${key} at)
        set(value "")
        if(at GREATER_EQUAL 0)
            math(EXPR at "${at} + 1")
            list(LENGTH resource_strings count)
            if(at LESS count)
                list(GET resource_strings ${at} value)
            endif()
        endif()
        if(NOT value STREQUAL expected)
            string(APPEND problems "\n  version resource: ${key} is '${value}', not '${expected}'")
        endif()
    endforeach()
endif()

if(problems)
    message(FATAL_ERROR "${DLL}:${problems}")
endif()
message(STATUS "${DLL}: exports ${exported}; imports from ${imported_dlls}")
