# Reads the empty VIF1 FIFO 100000 times: the guest's own doing, which the
# host notes in a few lines, not one report per read.
	.include "guest.inc"

	.equ VIF1_FIFO, 0xB0005000

	.text
	.globl main
main:
	prologue
	li $t0, VIF1_FIFO
	li $t2, 100000
1:	lq $t1, 0($t0)
	addiu $t2, $t2, -1
	bne $t2, $zero, 1b
	nop
	li $s0, 1
	show READ_DONE, $s0
	epilogue
