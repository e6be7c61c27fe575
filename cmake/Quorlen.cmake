# Build settings shared by every host target of our own.

# Warnings become errors only on request (make test asks): a user's build
# with a newer compiler gets the new warnings, not a failed build.
option(QUORLEN_WERROR "Treat warnings in our own code as errors" OFF)
set(QUORLEN_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
if(QUORLEN_WERROR)
    list(APPEND QUORLEN_WARNINGS -Werror)
endif()

# The warnings above and the language level, for each target of our own.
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
