@ The ARM7's interrupt handler, stored in the BIOS vector. It only
@ acknowledges: the vertical blank just ends the main loop's halt.
    .section .text.arm7IrqHandler, "ax", %progbits
    .arm
    .global arm7IrqHandler
arm7IrqHandler:
    mov     r12, #0x04000000
    add     r12, r12, #0x200
    ldr     r0, [r12, #0x10]            @ IE
    ldr     r1, [r12, #0x14]            @ IF
    and     r0, r0, r1
    str     r0, [r12, #0x14]            @ writing 1 acknowledges
    ldr     r1, =0x0380FFF8             @ the BIOS's check bits
    ldr     r2, [r1]
    orr     r2, r2, r0
    str     r2, [r1]
    bx      lr
    .pool
