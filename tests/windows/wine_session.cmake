# CTest's pre- and post-test step of the Windows build (CTestCustom.cmake):
#
#   cmake -DWINE=<loader> -DWINESERVER=<server> -DSTATE=<file> -DACTION=start|stop
#         -P wine_session.cmake
#
# start: keeps one Wine server running for the whole run, so that every
# test does not pay for starting its own, and boots the session. Booting
# first matters: the first Wine process starts Wine's own services, which
# would inherit the output pipe of whichever test came first and hold it
# open, so that CTest waited for that test for ever.
# stop: ends the server again, unless it was running before the start.
#
# Output goes to files, never to pipes, for the same reason.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ENV{WINEPREFIX})
    message(FATAL_ERROR "WINEPREFIX is not set: run the tests with ctest --preset windows")
endif()

if(ACTION STREQUAL "start")
    execute_process(COMMAND ${WINESERVER} -p
                    RESULT_VARIABLE already_running
                    OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    if(already_running)
        file(REMOVE ${STATE})
    else()
        file(WRITE ${STATE} "started by the test run\n")
    endif()
    execute_process(COMMAND ${WINE} wineboot.exe --init
                    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
elseif(ACTION STREQUAL "stop")
    if(EXISTS ${STATE})
        file(REMOVE ${STATE})
        execute_process(COMMAND ${WINESERVER} -k OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    endif()
else()
    message(FATAL_ERROR "ACTION must be start or stop")
endif()
