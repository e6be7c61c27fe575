/* ARM9 image: loaded and run at the start of main RAM. Code, constants and
   statics stay in main RAM (DMA cannot read DTCM); DTCM holds only the
   stacks and the BIOS's interrupt words. The top 128 KB of main RAM are left
   to the loader and the shared input block.
   The JPEG decoder's hot code runs from the ITCM: the image carries it after
   .data and the start-up copies it there, so that with the caches off its
   instruction fetches skip main RAM's wait states (with them on, it leaves
   the instruction cache to the rest). Hot means what the whole-file decode
   links, headers included (all of the program's decoder), and what the
   view's scan loop calls; the build lists those sections in
   decoder-itcm.ld (platform/ds/CMakeLists.txt names the roots). The rest of
   the decoder (the view's header reading and set-up, the progressive and
   multi-scan path, the facts reader) runs from main RAM: what else an image
   links of the decoder does not grow the ITCM. DeSmuME cannot show the
   gain: it times main RAM as always cached, and there the decode
   measures 0.7% slower from the ITCM. Its constant tables stay in main RAM:
   DeSmuME charges data reads from the ITCM as bus reads, and with the tables
   there too the decode measured another 0.7% slower. */
ENTRY(_start)

MEMORY {
    ram  (rwx) : ORIGIN = 0x02000000, LENGTH = 0x003E0000
    dtcm (rw)  : ORIGIN = 0x0B000000, LENGTH = 16K
    /* The last 32 KB mirror of the ITCM below main RAM: within a BL's reach
       of main RAM both ways, so calls need no long-branch veneers. */
    itcm (rwx) : ORIGIN = 0x01FF8000, LENGTH = 32K
}

SECTIONS {
    .text : {
        KEEP(*(.crt0))
        EXCLUDE_FILE(*/source/jpeg.cpp.obj) *(.text .text.* .glue_7 .glue_7t .vfp11_veneer .v4_bx)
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
    /* Selected by input file and section, so the placement needs nothing in
       the source. */
    .itcm : ALIGN(4) {
        __itcm_start = .;
        INCLUDE decoder-itcm.ld
        . = ALIGN(4);
        __itcm_end = .;
    } > itcm AT > ram
    __itcm_load = LOADADDR(.itcm);
    /* An image that keeps the decoder in main RAM (the decoder bench) says so. */
    ASSERT(__itcm_end > __itcm_start || DEFINED(__itcm_may_be_empty),
           "the decoder's object was not found: .itcm is empty")
    /* The rest of the decoder's code: after .itcm, which takes its sections first. */
    .decoder_text : ALIGN(4) { */source/jpeg.cpp.obj(.text .text.*) } > ram
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > ram

    /* The main RAM the image may use, for the benches that report their share. */
    __ram_start = ORIGIN(ram);
    __ram_end = ORIGIN(ram) + LENGTH(ram);
    __dtcm_top = ORIGIN(dtcm) + LENGTH(dtcm);
    __irq_vector = __dtcm_top - 4;  /* the BIOS calls the address stored here */
    __irq_flags = __dtcm_top - 8;   /* and its wait functions read these bits */

    /* main never returns: destructors are never run. */
    /DISCARD/ : { *(.fini_array .fini_array.* .dtors .dtors.*) }
}
