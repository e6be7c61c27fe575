/* ARM7 image: loaded into the shared WRAM (given to the ARM7 at boot) and
   running on into the ARM7's own WRAM. The top 4 KB hold the stacks and the
   BIOS's interrupt words. */
ENTRY(_start)

MEMORY {
    wram (rwx) : ORIGIN = 0x037F8000, LENGTH = 0x0380F000 - 0x037F8000
}

SECTIONS {
    .text : {
        KEEP(*(.crt0))
        *(.text .text.* .glue_7 .glue_7t .v4_bx)
    } > wram
    .rodata : ALIGN(4) { *(.rodata .rodata.*) } > wram
    .ARM.exidx : ALIGN(4) { *(.ARM.exidx .ARM.exidx.* .gnu.linkonce.armexidx.*) } > wram
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(.preinit_array))
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > wram
    .data : ALIGN(4) {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > wram
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > wram

    /DISCARD/ : { *(.fini_array .fini_array.* .dtors .dtors.*) }
}
