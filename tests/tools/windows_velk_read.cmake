# velk-read.exe under Wine: the expired sample card with --today, --json,
# --strict and a PNG photo, then a photo name it must refuse.
#
#   cmake -DWINE=<wine64> -DVELK_READ=<velk-read.exe> -DCARD=<card file>
#         -DOUT=<folder> -P windows_velk_read.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(ENV{MOXSIM_CARD} "Z:${CARD}")

execute_process(
    COMMAND ${WINE} ${VELK_READ} --today 2026-12-23 --json --strict --photo "Z:${OUT}/photo.png"
    RESULT_VARIABLE result OUTPUT_VARIABLE json ERROR_VARIABLE errors)
if(NOT result EQUAL 8)
    message(FATAL_ERROR "--strict on the expired card: exit ${result}, not 8\n${json}${errors}")
endif()
string(JSON state GET "${json}" validity state)
string(JSON kind_key GET "${json}" kind_key)
if(NOT state STREQUAL "expired" OR NOT kind_key STREQUAL "permanent-residence")
    message(FATAL_ERROR "not the expired permanent residence card:\n${json}")
endif()
if(NOT errors MATCHES "velk-read: check failed: Validity: expired on 2026-03-01")
    message(FATAL_ERROR "no failed check on stderr: ${errors}")
endif()
file(READ ${OUT}/photo.png signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "photo.png is no PNG: ${signature}")
endif()

execute_process(
    COMMAND ${WINE} ${VELK_READ} --photo "Z:${OUT}/photo.gif"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 2 OR NOT errors MATCHES "is not .bmp, .png, .jpg or .jpeg"
   OR EXISTS ${OUT}/photo.gif)
    message(FATAL_ERROR "photo.gif not refused: exit ${result}\n${output}${errors}")
endif()
