# Denormal operands under the settings' control words (denormals are zero):
# a multiply of 2^-127 (a denormal) by 2^100 and 1.5 x 2^-126 minus 2^-127
# read the denormal as zero, so they give +0 and 1.5 x 2^-126 (not 2^-27 and
# 2^-126), on the EE FPU (MUL.S, SUB.S) and on VU1 (MUL, SUB), whose program
# is started by MSCAL through the VIF1 FIFO.
#   pair 0: NOP                  | LQ vf1, 0(vi0)
#   pair 1: NOP                  | LQ vf2, 1(vi0)
#   pair 2: MUL.xy vf3, vf1, vf2 | NOP
#   pair 3: SUB.xy vf4, vf1, vf2 | NOP
#   pair 4: NOP                  | SQ vf3, 2(vi0)
#   pair 5: NOP (E bit)          | SQ vf4, 3(vi0)
	.include "guest.inc"

	.equ VU1_MICRO, 0xB1008000
	.equ VU1_DATA, 0xB100C000

	.text
	.globl main
main:
	prologue
	li $t0, 0x00400000
	mtc1 $t0, $f1
	li $t0, 0x71800000
	mtc1 $t0, $f2
	mul.s $f3, $f1, $f2
	mfc1 $s0, $f3
	show FPU_MUL, $s0
	li $t0, 0x00C00000
	mtc1 $t0, $f4
	sub.s $f5, $f4, $f1
	mfc1 $s0, $f5
	show FPU_SUB, $s0

	copy_quadwords program, VU1_MICRO, 4
	copy_quadwords operands, VU1_DATA, 2
	vif1_fifo_send mscal

	li $t0, VU1_DATA
	lwu $s0, 0x20($t0)
	show MUL_X, $s0
	lwu $s0, 0x34($t0)
	show SUB_Y, $s0
	epilogue

	.section .rodata
	.balign 16
program:
	.word 0x01E10000, 0x000002FF, 0x01E20001, 0x000002FF
	.word 0x8000033C, 0x018208EA, 0x8000033C, 0x0182092C
	.word 0x03E01802, 0x000002FF, 0x03E02003, 0x400002FF
	.word 0x8000033C, 0x000002FF, 0x8000033C, 0x000002FF
operands:
	.word 0x00400000, 0x00C00000, 0, 0      # vf1
	.word 0x71800000, 0x00400000, 0, 0      # vf2
mscal:
	.word 0x14000000, 0, 0, 0               # MSCAL 0, then three NOPs
