@ ARM7 start-up: entered once by the loader in system mode. Masks
@ interrupts, sets the stacks where the BIOS expects them, puts static data
@ in place and enters main.
    .equ MODE_IRQ, 0x12
    .equ MODE_SVC, 0x13
    .equ MODE_SYS, 0x1F
    .equ NO_INTERRUPTS, 0xC0

#include "startup.inc"

    .section .crt0, "ax", %progbits
    .arm
    .global _start
_start:
    msr     cpsr_c, #(MODE_SVC | NO_INTERRUPTS)
    mov     r12, #0x04000000
    mov     r0, #0
    str     r0, [r12, #0x208]           @ IME = 0

    msr     cpsr_c, #(MODE_IRQ | NO_INTERRUPTS)
    ldr     sp, =0x0380FFB0
    msr     cpsr_c, #(MODE_SVC | NO_INTERRUPTS)
    ldr     sp, =0x0380FFDC
    msr     cpsr_c, #(MODE_SYS | NO_INTERRUPTS)
    ldr     sp, =0x0380FF00

    place_static_data
    run_constructors
    msr     cpsr_c, #MODE_SYS
    call_function main
6:  b       6b

    .pool
