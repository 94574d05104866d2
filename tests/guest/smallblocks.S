# A million small blocks: `jr $ra` stubs written below 16 MB of RAM, then
# each called once from the top down, so that every new block of the
# recompiler goes in before all the others. Prints the number of calls.
	.include "guest.inc"

	.equ STUBS, 1000000
	.equ TOP, 0x81000000            # the stubs end here

	.text
	.globl main
main:
	prologue
	li $t0, TOP
	li $t1, STUBS
	li $t2, 0x03E00008              # jr $ra
1:	addiu $t0, $t0, -8
	sw $t2, 0($t0)
	sw $zero, 4($t0)                # its delay slot
	addiu $t1, $t1, -1
	bne $t1, $zero, 1b
	nop

	# t0 is the lowest stub now: call them from the top down.
	li $t0, TOP
	li $s0, 0
	li $t1, STUBS
2:	addiu $t0, $t0, -8
	jalr $t0
	addiu $s0, $s0, 1
	addiu $t1, $t1, -1
	bne $t1, $zero, 2b
	nop
	show SMALL_BLOCKS, $s0
	epilogue
