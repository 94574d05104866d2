# A VU1 micro program written through EE memory and started three times
# with MSCAL through the VIF1 FIFO (quadwords stored with SQ); each run adds
# 1.0 to the quadword at VU1 data address 0, and after each the EE reads
# VIF1_STAT and what the program stored.
#   pair 0: NOP                            | LQ vf1, 0(vi0)
#   pair 1: ADDw vf1, vf1, vf0             | NOP
#   pair 2: NOP (E bit)                    | SQ vf1, 0(vi0): waits for the ADD
#   pair 3: NOP                            | NOP (the slot after E)
	.include "guest.inc"

	.equ VU1_MICRO, 0xB1008000
	.equ VU1_DATA, 0xB100C000
	.equ VIF1_STAT, 0xB0003C00

	# Sends the MSCAL quadword, lets the program run, shows VIF1_STAT and
	# the stored x and w.
	.macro run_once statlabel, xwlabel
	vif1_fifo_send mscal
	lui $t0, %hi(VIF1_STAT)
	lwu $s0, %lo(VIF1_STAT)($t0)
	show \statlabel, $s0
	li $t0, VU1_DATA
	lq $s0, 0($t0)
	pcpyud $s1, $s0, $zero
	dsrl32 $s1, $s1, 0
	dsll32 $s1, $s1, 0
	dsll32 $s0, $s0, 0
	dsrl32 $s0, $s0, 0
	or $s0, $s0, $s1
	show \xwlabel, $s0
	.endm

	.text
	.globl main
main:
	prologue
	copy_quadwords program, VU1_MICRO, 4

	run_once RUN1_STAT, RUN1_XW
	run_once RUN2_STAT, RUN2_XW
	run_once RUN3_STAT, RUN3_XW
	epilogue

	.section .rodata
	.balign 16
program:
	.word 0x01E10000, 0x000002FF, 0x8000033C, 0x01E00843
	.word 0x03E00800, 0x400002FF, 0x8000033C, 0x000002FF
mscal:
	.word 0x14000000, 0, 0, 0  # MSCAL 0, then three NOPs
