# cmake -DPROGRAM=<generator> -DPATHS=<number of paths it takes>
#       -DSCRATCH=<empty folder> -P check_generator_args.cmake
#
# A generator's command line: a help option prints the usage and writes
# nothing, an unknown option or a wrong count of paths is refused with
# status 2, and none of them leaves a file named after an argument.
cmake_minimum_required(VERSION 3.25)

# argument list (| between arguments) : status : stream the usage goes to
set(cases
    "--help:0:out"
    "-h:0:out"
    "--help|a|b:0:out"
    "--bogus:2:err"
    "-o|x:2:err"
    ":2:err")
if(PATHS EQUAL 1)
    list(APPEND cases "a|b:2:err")
else()
    list(APPEND cases "a:2:err" "a|b|c:2:err")
endif()

set(failures "")
foreach(case IN LISTS cases)
    string(REPLACE ":" ";" parts "${case}")
    list(GET parts 0 arguments)
    list(GET parts 1 expected_status)
    list(GET parts 2 stream)
    string(REPLACE "|" ";" arguments "${arguments}")
    file(REMOVE_RECURSE ${SCRATCH})
    file(MAKE_DIRECTORY ${SCRATCH})
    execute_process(COMMAND ${PROGRAM} ${arguments}
                    WORKING_DIRECTORY ${SCRATCH}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(GLOB left RELATIVE ${SCRATCH} ${SCRATCH}/*)
    set(usage "${${stream}}")
    if(NOT status STREQUAL expected_status)
        string(APPEND failures "\n  [${case}] status ${status}, expected ${expected_status}")
    endif()
    if(NOT usage MATCHES "^usage: ")
        string(APPEND failures "\n  [${case}] no usage on std${stream}: '${out}' '${err}'")
    endif()
    if(left)
        string(APPEND failures "\n  [${case}] left files behind: ${left}")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures)
    message(FATAL_ERROR "${PROGRAM}:${failures}")
endif()
