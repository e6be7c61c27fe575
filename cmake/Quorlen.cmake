# Build settings shared by every host target of our own.

set(QUORLEN_WARNINGS -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion)

# Our own code compiles with warnings as errors.
function(quorlen_defaults target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QUORLEN_WARNINGS}>)
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
