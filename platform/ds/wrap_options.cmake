# Writes the linker option that wraps the decoder's entry for the timed ROM.
# The entry is a C++ name whose spelling depends on its signature, so it is
# read from the wrapper's object, where the compiler wrote __wrap_<name>.
#   cmake -DNM=... -DOBJECT=... -DOUTPUT=... -P wrap_options.cmake
execute_process(COMMAND ${NM} -g --defined-only ${OBJECT} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "__wrap_([A-Za-z0-9_]*JPEG_DecompressImage[A-Za-z0-9_]*)" found "${symbols}")
if(NOT found)
    message(FATAL_ERROR "${OBJECT} defines no __wrap_ of JPEG_DecompressImage")
endif()
file(WRITE ${OUTPUT}.new "-Wl,--wrap=${CMAKE_MATCH_1}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
