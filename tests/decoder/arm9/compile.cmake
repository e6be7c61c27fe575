# Compiles the decoder for the ARM946E-S in one instruction set (MODE = arm
# or thumb) and fails if the object needs any symbol from outside.
execute_process(
    COMMAND ${CXX} -mcpu=arm946e-s -m${MODE} -O2 -ffreestanding -fno-exceptions -fno-rtti
            -Wall -Wextra -Werror -c ${SOURCE} -o ${OBJECT}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the decoder does not compile for the ARM9 in ${MODE} mode")
endif()
execute_process(COMMAND ${NM} -u ${OBJECT} OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${OBJECT}")
endif()
if(NOT undefined STREQUAL "")
    message(FATAL_ERROR "the decoder calls outside itself in ${MODE} mode:\n${undefined}")
endif()
