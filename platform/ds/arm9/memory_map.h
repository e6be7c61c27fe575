/* Addresses and processor bits shared by the ARM9 start-up, its linker
   script values and the C++ back end. Plain #defines: the assembler reads it. */
#pragma once

#define DTCM_BASE 0x0B000000
#define DTCM_SIZE_16K 0x0A          /* region size field: 512 << 5 */
#define ITCM_SIZE_32M 0x20          /* region size field: 512 << 16 */

/* Stacks grow down from these offsets below the top of DTCM; the BIOS keeps
   its interrupt words in the last 8 bytes. */
#define DTCM_IRQ_STACK_OFFSET 0x80  /* 256 bytes, down to +0x3E80 */
#define DTCM_SVC_STACK_OFFSET 0x40  /* 64 bytes, down to +0x3F80 */
#define DTCM_SYS_STACK_OFFSET 0x180 /* the rest of DTCM, 15.6 KB */

#define MODE_IRQ 0x12
#define MODE_SVC 0x13
#define MODE_SYS 0x1F
#define PSR_IRQ_MASK 0x80
#define PSR_FIQ_MASK 0x40

/* CP15 control register. */
#define CP15_PROTECTION (1 << 0)
#define CP15_DCACHE (1 << 2)
#define CP15_ICACHE (1 << 12)
#define CP15_HIGH_VECTORS (1 << 13)
#define CP15_LOAD_NO_INTERWORK (1 << 15)  /* pre-ARMv5 loads to pc */
#define CP15_DTCM (1 << 16)
#define CP15_DTCM_LOAD (1 << 17)
#define CP15_ITCM (1 << 18)
#define CP15_ITCM_LOAD (1 << 19)
