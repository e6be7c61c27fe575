@ ARM7 start-up: entered once by the loader in system mode. Masks
@ interrupts, sets the stacks where the BIOS expects them, puts static data
@ in place and enters main.
    .equ MODE_IRQ, 0x12
    .equ MODE_SVC, 0x13
    .equ MODE_SYS, 0x1F
    .equ NO_INTERRUPTS, 0xC0

    .macro call_function symbol
    @ The ARM7TDMI has no blx; this also reaches Thumb code.
    ldr     r3, =\symbol
    mov     lr, pc
    bx      r3
    .endm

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

    ldr     r0, =__data_start
    ldr     r1, =__data_load
    ldr     r2, =__data_end
    cmp     r0, r1
    beq     2f
1:  cmp     r0, r2
    ldrlo   r3, [r1], #4
    strlo   r3, [r0], #4
    blo     1b
2:
    ldr     r0, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
3:  cmp     r0, r2
    strlo   r3, [r0], #4
    blo     3b

    ldr     r4, =__init_array_start
    ldr     r5, =__init_array_end
4:  cmp     r4, r5
    beq     5f
    ldr     r3, [r4], #4
    mov     lr, pc
    bx      r3
    b       4b
5:
    msr     cpsr_c, #MODE_SYS
    call_function main
6:  b       6b

    .pool
