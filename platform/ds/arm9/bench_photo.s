/* The 1024x768 photograph (data/photo.jpg), in the timed ROM only: the
   program's data.s embeds what the program itself shows. */
    .section .rodata.photo_jpg, "a"
    .balign 4
    .global photo_jpg
photo_jpg:
    .incbin "photo.jpg"
    .global photo_jpg_end
photo_jpg_end:

    .section .note.GNU-stack, "", %progbits
