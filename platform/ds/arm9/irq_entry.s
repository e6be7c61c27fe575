@ Interrupt entry stored in the BIOS vector. The BIOS has saved r0-r3, r12
@ and lr and runs this in IRQ mode; the handler returns straight to it.
    .section .text.dsIrqEntry, "ax", %progbits
    .arm
    .global dsIrqEntry
dsIrqEntry:
    ldr     r12, =dsIrqTarget
    ldr     r12, [r12]
    bx      r12
    .pool
