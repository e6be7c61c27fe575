# Build settings shared by every host target of our own.

set(QUORLEN_WARNINGS -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion)

# Our own code compiles with warnings as errors.
function(quorlen_defaults target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QUORLEN_WARNINGS}>)
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()

# Adds every folder directly below the current one that has a CMakeLists.txt:
# each area of tests and each tool keeps its build in a folder of its own.
function(quorlen_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
