@ ARM9 start-up: entered once by the loader at the image's entry point, in
@ system mode with interrupts not masked in the CPSR. Leaves the processor
@ in system mode with the TCMs on, stacks in DTCM, the decoder's code in
@ ITCM, static data in place, the display memory cleared, the companion
@ program ready, and enters main.

#include "memory_map.h"
#include "startup.inc"

    .section .crt0, "ax", %progbits
    .arm
    .global _start
_start:
    msr     cpsr_c, #(MODE_SVC | PSR_IRQ_MASK | PSR_FIQ_MASK)
    mov     r12, #0x04000000
    mov     r0, #0
    str     r0, [r12, #0x208]           @ IME = 0

    @ Whatever the loader cached goes back to memory before the caches go off:
    @ clean and invalidate the data cache by index (4 segments x 32 lines).
    mov     r1, #0
1:  mov     r0, #0
2:  orr     r2, r1, r0
    mcr     p15, 0, r2, c7, c14, 2
    add     r0, r0, #32
    cmp     r0, #(32 * 32)
    bne     2b
    adds    r1, r1, #0x40000000
    bne     1b
    mov     r0, #0
    mcr     p15, 0, r0, c7, c5, 0       @ invalidate the instruction cache
    mcr     p15, 0, r0, c7, c10, 4      @ drain the write buffer

    @ The BIOS's interrupt stub finds its vector through the DTCM region
    @ register, so DTCM is placed before interrupts can happen.
    ldr     r0, =(DTCM_BASE | DTCM_SIZE_16K)
    mcr     p15, 0, r0, c9, c1, 0
    mov     r0, #ITCM_SIZE_32M           @ ITCM at 0, mirrored over 32 MB
    mcr     p15, 0, r0, c9, c1, 1

    mrc     p15, 0, r0, c1, c0, 0
    ldr     r1, =(CP15_PROTECTION | CP15_DCACHE | CP15_ICACHE | CP15_LOAD_NO_INTERWORK | CP15_DTCM_LOAD | CP15_ITCM_LOAD)
    bic     r0, r0, r1
    ldr     r1, =(CP15_HIGH_VECTORS | CP15_DTCM | CP15_ITCM)
    orr     r0, r0, r1
    mcr     p15, 0, r0, c1, c0, 0

    ldr     r0, =__dtcm_top
    msr     cpsr_c, #(MODE_IRQ | PSR_IRQ_MASK | PSR_FIQ_MASK)
    sub     sp, r0, #DTCM_IRQ_STACK_OFFSET
    msr     cpsr_c, #(MODE_SVC | PSR_IRQ_MASK | PSR_FIQ_MASK)
    sub     sp, r0, #DTCM_SVC_STACK_OFFSET
    msr     cpsr_c, #(MODE_SYS | PSR_IRQ_MASK | PSR_FIQ_MASK)
    sub     sp, r0, #DTCM_SYS_STACK_OFFSET

    @ The code that runs from the ITCM, copied before the caches go on: the
    @ copy then depends on no cache state, and the ITCM is never cached, so
    @ the instruction cache cannot hold stale lines for it.
    ldr     r0, =__itcm_start
    ldr     r1, =__itcm_load
    ldr     r2, =__itcm_end
1:  cmp     r0, r2
    ldrlo   r3, [r1], #4
    strlo   r3, [r0], #4
    blo     1b

#if QUORLEN_DS_CACHES
    call_function dsEnableCaches
#endif

    place_static_data

    call_function dsPrepareHardware

    run_constructors
    msr     cpsr_c, #MODE_SYS           @ IRQs unmasked here; IME stays 0 until the program sets it
    call_function main
8:  b       8b                          @ main never returns

    .pool
