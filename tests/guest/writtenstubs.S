# Code written and run in turn: a `jr $ra` stub stored, called, and the next
# one stored 8 bytes lower, a million times, so that each new block of the
# recompiler goes in below all the others and each store clears the code
# around it. Each stub's delay slot counts its call in s0 (1 a call); then
# the top thousand stubs are written again over their translations with a
# count of 2 and called once more. A stub run stale or not at all shows in
# the counts.
	.include "guest.inc"

	.equ STUBS, 1000000
	.equ REWRITTEN, 1000
	.equ TOP, 0x81000000            # the stubs end here

	.text
	.globl main
main:
	prologue
	li $s0, 0
	li $t0, TOP
	li $t1, STUBS
	li $t2, 0x03E00008              # jr $ra
	li $t3, 0x26100001              # addiu $s0, $s0, 1
1:	addiu $t0, $t0, -8
	sw $t2, 0($t0)
	sw $t3, 4($t0)
	jalr $t0
	nop
	addiu $t1, $t1, -1
	bne $t1, $zero, 1b
	nop
	show WRITTEN_STUBS, $s0

	li $s0, 0
	li $t0, TOP
	li $t1, REWRITTEN
	li $t3, 0x26100002              # addiu $s0, $s0, 2
2:	addiu $t0, $t0, -8
	sw $t2, 0($t0)
	sw $t3, 4($t0)
	jalr $t0
	nop
	addiu $t1, $t1, -1
	bne $t1, $zero, 2b
	nop
	show REWRITTEN_STUBS, $s0
	epilogue
