# SIF chains that never end, as a hostile guest writes them: each channel
# start returns, the EE keeps running while the link goes on in the
# background, and the guest stops the channel again.
#   SIF1: two NEXT tags with QWC 0 pointing at each other.
#   SIF0: the IOP side's chain over IOP memory that holds only zeros (the
#   IOP side starts it once the EE asks, and says when its store returned).
	.include "guest.inc"

	.equ DMAC_CTRL, 0xB000E000
	.equ SIF0_CHCR, 0xB000C000
	.equ SIF1_CHCR, 0xB000C400
	.equ SIF1_TADR, 0xB000C430
	.equ TAGS, 0xA0100000          # physical 0x100000
	.equ IOP_GO, 0xBC010000        # IOP RAM 0x10000
	.equ IOP_RETURNED, 0xBC010004

	.text
	.globl main
main:
	prologue
	li $t0, 1
	li $t1, DMAC_CTRL
	sw $t0, 0($t1)

	li $t1, TAGS
	li $t0, 0x20000000             # NEXT, QWC 0
	sw $t0, 0($t1)
	li $t0, 0x00100010
	sw $t0, 4($t1)
	li $t0, 0x20000000
	sw $t0, 16($t1)
	li $t0, 0x00100000
	sw $t0, 20($t1)
	li $t1, SIF1_TADR
	li $t0, 0x00100000
	sw $t0, 0($t1)
	li $t1, SIF1_CHCR
	li $t0, 0x104                  # STR, chain mode
	sw $t0, 0($t1)
	li $s0, 1
	show SIF1_STARTED, $s0
	li $t2, 20000                  # the link goes on in the background
1:	bne $t2, $zero, 1b
	addiu $t2, $t2, -1
	li $t1, SIF1_CHCR
	sw $zero, 0($t1)
	li $t2, 20000
1:	bne $t2, $zero, 1b
	addiu $t2, $t2, -1
	lw $s0, 0($t1)
	andi $s0, $s0, 0x100           # STR
	show SIF1_STR, $s0

	li $t1, SIF0_CHCR
	li $t0, 0x104
	sw $t0, 0($t1)
	li $t1, IOP_GO
	li $t0, 1
	sw $t0, 0($t1)
	li $t2, 2000000
	li $t1, IOP_RETURNED
1:	lw $s0, 0($t1)
	bne $s0, $zero, 2f
	addiu $t2, $t2, -1
	bne $t2, $zero, 1b
	nop
2:	show IOP_RETURNED, $s0
	li $t1, SIF0_CHCR
	sw $zero, 0($t1)
	li $t2, 20000
1:	bne $t2, $zero, 1b
	addiu $t2, $t2, -1
	lw $s0, 0($t1)
	andi $s0, $s0, 0x100
	show SIF0_STR, $s0
	epilogue
