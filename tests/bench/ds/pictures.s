@ The pictures that the decoder bench times, in the order it prints them:
@ first the set whose mean it prints, then the others. Each entry of the
@ table: the name shown, the file's start and its size in bytes, and 1 if
@ the picture is in the mean.

    .macro picture name, file, in_mean
    .pushsection .rodata.bench_file_\@, "a"
    .balign 4
file_\@:
    .incbin "\file"
file_end_\@:
    .section .rodata.bench_names, "a"
name_\@:
    .asciz "\name"
    .popsection
    .word name_\@, file_\@, file_end_\@ - file_\@, \in_mean
    .endm

    .section .rodata.bench_pictures, "a"
    .balign 4
    .global bench_pictures
bench_pictures:
    picture "title", "titlescreen.jpg", 1
    picture "boats", "bench/boats-256x192-420-q75.jpg", 1
    picture "forest", "bench/forest-256x192-420-q75.jpg", 1
    picture "leaf", "bench/leaf-256x192-420-q75.jpg", 1
    picture "boats q95", "bench/boats-256x192-420-q95.jpg", 0
    picture "boats 422", "bench/boats-256x192-422-q75.jpg", 0
    picture "grey", "bench/grey-256x192-grey-q75.jpg", 0
    .global bench_pictures_end
bench_pictures_end:

    .section .note.GNU-stack, "", %progbits
