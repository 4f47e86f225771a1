# Writes the ISO 3166-1 countries of the iso-codes package as rows of a C++
# table: {"ABW", 533, "Aruba"}, one per line.
#
#   cmake -DINPUT=/usr/share/iso-codes/json/iso_3166-1.json -DOUTPUT=<file>
#         -P make_country_table.cmake
file(READ ${INPUT} json)
string(JSON count LENGTH "${json}" "3166-1")
if(count EQUAL 0)
    message(FATAL_ERROR "${INPUT} lists no countries")
endif()
math(EXPR last "${count} - 1")
set(rows "")
foreach(i RANGE ${last})
    string(JSON alpha3 GET "${json}" "3166-1" ${i} alpha_3)
    string(JSON numeric GET "${json}" "3166-1" ${i} numeric)
    string(JSON name GET "${json}" "3166-1" ${i} name)
    # Leading zeros would make an octal literal.
    math(EXPR number "${numeric}")
    string(REPLACE "\\" "\\\\" name "${name}")
    string(REPLACE "\"" "\\\"" name "${name}")
    list(APPEND rows "{\"${alpha3}\", ${number}, \"${name}\"},")
endforeach()
list(SORT rows)
list(JOIN rows "\n" text)
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; do not edit.\n${text}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
