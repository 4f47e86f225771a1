# cmake -DPROGRAM=<read_card> [-DEMULATOR=<wine>] -DWORKING_DIRECTORY=<dir>
#       -P check_read_card.cmake
# Runs the example and checks what it wrote: a 38862-byte BMP file.
cmake_minimum_required(VERSION 3.25)
set(photo ${WORKING_DIRECTORY}/read_card_photo.bmp)
file(REMOVE ${photo})
# Output goes through files, not pipes: processes that Wine starts on the
# side inherit the pipes and would hold them open after the program ends.
set(log ${WORKING_DIRECTORY}/read_card_output)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} read_card_photo.bmp
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                RESULT_VARIABLE result OUTPUT_FILE ${log}.txt ERROR_FILE ${log}.err)
file(READ ${log}.txt output)
file(READ ${log}.err errors)
message(STATUS "read_card printed:\n${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "read_card failed (${result})")
endif()
if(NOT output MATCHES "Name: +[^ \n]")
    message(FATAL_ERROR "read_card printed no name")
endif()
if(NOT EXISTS ${photo})
    message(FATAL_ERROR "read_card wrote no photo")
endif()
file(SIZE ${photo} size)
file(READ ${photo} magic LIMIT 2 HEX)
if(NOT size EQUAL 38862 OR NOT magic STREQUAL "424d")
    message(FATAL_ERROR "photo is not the 38862-byte BMP: ${size} bytes, first bytes ${magic} (hex)")
endif()
