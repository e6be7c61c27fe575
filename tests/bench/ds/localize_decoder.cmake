# Makes a copy of the decoder's object that another copy can sit beside in
# one image: its entry JPEG_DecompressImage renamed to NAME (a C name), every
# other symbol it defines made local.
#   cmake -DNM=... -DOBJCOPY=... -DINPUT=... -DOUTPUT=... -DNAME=... -P localize_decoder.cmake
execute_process(COMMAND ${NM} --defined-only ${INPUT} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(PREPEND symbols "\n")  # every line starts after a newline
# An inline function or template instance is emitted as a weak symbol in a
# section group, which the linker would keep once for both copies.
if(symbols MATCHES "\n[0-9a-f]+ [WVu] ([^\n]*)")
    message(FATAL_ERROR "${INPUT} defines the shared (weak) symbol ${CMAKE_MATCH_1}: two copies cannot be linked")
endif()
# The entry is a C++ name whose spelling depends on its signature.
if(NOT symbols MATCHES "\n[0-9a-f]+ T (_Z[0-9]+JPEG_DecompressImage[A-Za-z0-9_]*)")
    message(FATAL_ERROR "${INPUT} defines no JPEG_DecompressImage")
endif()
execute_process(COMMAND ${OBJCOPY} --redefine-sym ${CMAKE_MATCH_1}=${NAME} --keep-global-symbol=${NAME}
                        ${INPUT} ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
