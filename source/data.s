/* Binary data embedded in the program image, the same stub for the host and
   the ARM9. Each file gets three symbols: name_ext at its first byte, the
   32-bit word name_ext_size just before it, and name_ext_end after its last
   byte. Aligned to 4 bytes: tables are 16-bit DMA sources. The assembler
   finds the files through its include path (data/). */

    .macro embed name, file
    .section .rodata.\name, "a"
    .balign 4
    .global \name\()_size
\name\()_size:
    .4byte \name\()_end - \name
    .global \name
\name:
    .incbin "\file"
    .global \name\()_end
\name\()_end:
    .endm

    embed titlescreen_jpg, "titlescreen.jpg"

    .section .note.GNU-stack, "", %progbits
