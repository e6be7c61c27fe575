# Writes the list of the decoder's code sections that arm9.ld puts in the
# ITCM: those that ROOTS (function names, comma-separated) reach through
# calls, found as the linker finds them, by a --gc-sections link of the
# decoder's object that keeps only the roots' sections. Each line of OUTPUT
# is an input section description, FILE_PATTERN(section), in the object's
# order, so that the ITCM is laid out as a link of the whole object would.
#   cmake -DLD=... -DOBJDUMP=... -DOBJECT=... -DFILE_PATTERN=... -DROOTS=... -DOUTPUT=... -P itcm_sections.cmake
execute_process(COMMAND ${OBJDUMP} -hw ${OBJECT} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[ \t]\\.text\\.[^ \t\n]+" code "${headers}")
list(TRANSFORM code STRIP)

# A root is a C++ name: the section of a free function is .text._Z (or _ZL,
# static) followed by the name's length, the name, then its signature.
set(keep "")
string(REPLACE "," ";" roots "${ROOTS}")
foreach(root ${roots})
    string(LENGTH "${root}" length)
    set(found FALSE)
    foreach(section ${code})
        if(section MATCHES "^\\.text\\._ZL?${length}${root}")
            string(APPEND keep "KEEP(*(${section})) ")
            set(found TRUE)
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "${OBJECT} has no code of ${root}, which the ITCM's placement starts from "
                            "(platform/ds/CMakeLists.txt names it): was it renamed or inlined?")
    endif()
endforeach()

set(script ${OUTPUT}.roots.ld)
file(WRITE ${script} "SECTIONS { .text : { ${keep}*(.text .text.*) } }\n")
# The decoder calls nothing outside its object; should it, the callee is
# placed by the image's own link, so its name is left unresolved here.
execute_process(COMMAND ${LD} --gc-sections --print-gc-sections --unresolved-symbols=ignore-all -e 0
                        -T ${script} -o ${OUTPUT}.elf ${OBJECT}
                ERROR_VARIABLE removed COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${script} ${OUTPUT}.elf)

set(lines "/* Made by itcm_sections.cmake: the code that ${ROOTS} reach. */\n")
foreach(section ${code})
    string(FIND "${removed}" "'${section}'" at)
    if(at EQUAL -1)
        string(APPEND lines "${FILE_PATTERN}(${section})\n")
    endif()
endforeach()
file(WRITE ${OUTPUT}.new "${lines}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
