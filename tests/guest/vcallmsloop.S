# VCALLMS without end on a VU0 program that never ends (micro memory full of
# NOP pairs, no E bit): each call waits for the one before. s0 counts the
# calls made.
	.include "guest.inc"

	.equ VU0_MICRO, 0x11000000
	.equ LOWER_NOP, 0x8000033C
	.equ UPPER_NOP, 0x000002FF

	.text
	.globl main
main:
	li $t0, VU0_MICRO
	li $t1, 512
	li $t2, UPPER_NOP
	li $t3, LOWER_NOP
1:	sw $t3, 0($t0)
	sw $t2, 4($t0)
	addiu $t1, $t1, -1
	bne $t1, $zero, 1b
	addiu $t0, $t0, 8
	li $s0, 0
2:	.word 0x4A000038                # vcallms 0
	b 2b
	addiu $s0, $s0, 1
