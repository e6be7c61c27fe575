/* The pictures the timed ROM decodes besides its title, in it only: the
   program's data.s embeds what the program itself shows. The 1024x768
   photograph (data/photo.jpg), and the progressive twins of it and of the
   title that the build makes. */
    .macro embed name, file
    .section .rodata.\name, "a"
    .balign 4
    .global \name
\name:
    .incbin "\file"
    .global \name\()_end
\name\()_end:
    .endm

    embed photo_jpg, "photo.jpg"
    embed photo_progressive_jpg, "photo-progressive.jpg"
    embed title_progressive_jpg, "titlescreen-progressive.jpg"

    .section .note.GNU-stack, "", %progbits
