@ The 4000x3000 photograph that the large-photo bench reads, made at build
@ time by tools/photo/make-large-photo.sh into the ROM build's folder.
    .section .rodata.large_photo, "a"
    .balign 4
    .global large_photo
large_photo:
    .incbin "large-photo.jpg"
    .global large_photo_end
large_photo_end:

    .section .note.GNU-stack, "", %progbits
