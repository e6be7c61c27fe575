/* ARM9 image: loaded and run at the start of main RAM. Code, constants and
   statics stay in main RAM (DMA cannot read DTCM); DTCM holds only the
   stacks and the BIOS's interrupt words. The top 128 KB of main RAM are left
   to the loader and the shared input block. */
ENTRY(_start)

MEMORY {
    ram  (rwx) : ORIGIN = 0x02000000, LENGTH = 0x003E0000
    dtcm (rw)  : ORIGIN = 0x0B000000, LENGTH = 16K
}

SECTIONS {
    .text : {
        KEEP(*(.crt0))
        *(.text .text.* .glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > ram
    .rodata : ALIGN(4) { *(.rodata .rodata.*) } > ram
    .ARM.exidx : ALIGN(4) { *(.ARM.exidx .ARM.exidx.* .gnu.linkonce.armexidx.*) } > ram
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(.preinit_array))
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > ram
    .data : ALIGN(4) {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > ram
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > ram

    __dtcm_top = ORIGIN(dtcm) + LENGTH(dtcm);
    __irq_vector = __dtcm_top - 4;  /* the BIOS calls the address stored here */
    __irq_flags = __dtcm_top - 8;   /* and its wait functions read these bits */

    /* main never returns: destructors are never run. */
    /DISCARD/ : { *(.fini_array .fini_array.* .dtors .dtors.*) }
}
