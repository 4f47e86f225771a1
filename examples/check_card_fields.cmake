# cmake -DPROGRAM=<card_fields> [-DEMULATOR=<wine>] -DWORKING_DIRECTORY=<dir>
#       -P check_card_fields.cmake
# Runs the example against the simulated reader's sample card: the kind
# and the name by their Chinese labels, then one of the verdicts.
cmake_minimum_required(VERSION 3.25)
# Output goes through files, not pipes: processes that Wine starts on the
# side inherit the pipes and would hold them open after the program ends.
set(log ${WORKING_DIRECTORY}/card_fields_output)
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                RESULT_VARIABLE result OUTPUT_FILE ${log}.txt ERROR_FILE ${log}.err)
file(READ ${log}.txt output)
file(READ ${log}.err errors)
message(STATUS "card_fields printed:\n${output}${errors}")
# 0 valid, 2 not valid today or a check failed: both are a card read.
if(NOT result EQUAL 0 AND NOT result EQUAL 2)
    message(FATAL_ERROR "card_fields failed (${result})")
endif()
if(NOT output MATCHES "^居民身份证\n")
    message(FATAL_ERROR "card_fields named no resident identity card")
endif()
if(NOT output MATCHES "\n  姓名: [^\n]+\n" OR NOT output MATCHES "\n  公民身份号码: [0-9X]+\n")
    message(FATAL_ERROR "card_fields printed no name or number in UTF-8")
endif()
if(NOT output MATCHES "\n(有效|已过期|未生效|核验未通过|有效期无法识别)[^\n]*\n$")
    message(FATAL_ERROR "card_fields printed no verdict")
endif()
