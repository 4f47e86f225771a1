# cmake -DPO=po/zh_CN.po -DOUT=messages_zh_CN.inc -P make_message_table.cmake
#
# A gettext catalogue as the lines of a C++ table, {"English", "translation"},
# for the tools to look up at run time with no gettext runtime: the same in
# the native, mingw-w64 and glibc-floor builds, which have no common
# libintl. PO's escapes (\" \\ \n \t) are C++'s too. The header entry,
# fuzzy entries and those without a translation are left out: their
# English is shown.
file(READ "${PO}" text)
# CMake's lists split on semicolons; the messages have some.
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(out "// Made from ${PO} by tools/common/make_message_table.cmake; do not edit.\n")
set(field "")
set(id "")
set(str "")
set(fuzzy OFF)

macro(flush)
    if(NOT id STREQUAL "" AND NOT str STREQUAL "" AND NOT fuzzy)
        string(APPEND out "{\"${id}\", \"${str}\"},\n")
    endif()
    set(field "")
    set(id "")
    set(str "")
    set(fuzzy OFF)
endmacro()

foreach(line IN LISTS lines)
    if(line MATCHES "^#,.*fuzzy")
        flush()
        set(fuzzy ON)
    elseif(line MATCHES "^#" OR line STREQUAL "")
        if(NOT field STREQUAL "msgid" AND NOT field STREQUAL "")
            # an entry ends at its comments or a blank line
            set(keep ${fuzzy})
            flush()
            set(fuzzy ${keep})
        endif()
    elseif(line MATCHES "^msgid \"(.*)\"$")
        if(NOT field STREQUAL "")
            flush()
        endif()
        set(field msgid)
        set(id "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^msgstr \"(.*)\"$")
        set(field msgstr)
        set(str "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^\"(.*)\"$")
        if(field STREQUAL "msgid")
            string(APPEND id "${CMAKE_MATCH_1}")
        elseif(field STREQUAL "msgstr")
            string(APPEND str "${CMAKE_MATCH_1}")
        endif()
    else()
        message(FATAL_ERROR "${PO}: a line this catalogue reader does not know: ${line}")
    endif()
endforeach()
flush()
string(REPLACE "@SEMICOLON@" ";" out "${out}")
# Rewritten only when it changes, so that nothing rebuilds for nothing.
set(previous "")
if(EXISTS "${OUT}")
    file(READ "${OUT}" previous)
endif()
if(NOT previous STREQUAL out)
    file(WRITE "${OUT}" "${out}")
endif()
