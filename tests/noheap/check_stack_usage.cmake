# Prints the stack frame of every function of the library's read path from
# the compiler's .su files under OBJECT_DIR and fails when VELK_ReadIDCard's
# own frame is over LIMIT bytes or has no bound. "dynamic,bounded" is
# fine: the frame grows by a known amount, for the arguments pushed for a
# call.
#
#   cmake -DOBJECT_DIR=<build>/src -DLIMIT=<bytes> -P check_stack_usage.cmake

file(GLOB_RECURSE su_files ${OBJECT_DIR}/*.su)
if(NOT su_files)
    message(FATAL_ERROR "no .su files under ${OBJECT_DIR}: build with -DVELK_STACK_USAGE=ON")
endif()

set(read_frame "")
foreach(su ${su_files})
    file(STRINGS ${su} lines)
    foreach(line ${lines})
        # <file>:<line>:<column>:<function>\t<bytes>\t<static|dynamic|bounded>
        if(line MATCHES "^[^:]*:[0-9]+:[0-9]+:(.*)\t([0-9]+)\t([a-z,]+)$")
            set(function "${CMAKE_MATCH_1}")
            set(bytes ${CMAKE_MATCH_2})
            set(kind ${CMAKE_MATCH_3})
            message(STATUS "${bytes}\t${kind}\t${function}")
            if(function MATCHES "VELK_ReadIDCard")
                set(read_frame ${bytes})
                set(read_kind ${kind})
            endif()
        endif()
    endforeach()
endforeach()

if(read_frame STREQUAL "")
    message(FATAL_ERROR "VELK_ReadIDCard not found in ${su_files}")
endif()
message(STATUS "VELK_ReadIDCard: ${read_frame} bytes (${read_kind}), limit ${LIMIT}")
if(NOT read_kind MATCHES "^(static|dynamic,bounded)$")
    message(FATAL_ERROR "VELK_ReadIDCard's frame has no bound: ${read_kind}")
endif()
if(read_frame GREATER LIMIT)
    message(FATAL_ERROR "VELK_ReadIDCard's frame of ${read_frame} bytes is over ${LIMIT}")
endif()
