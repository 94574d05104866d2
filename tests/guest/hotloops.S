# Time spent in translated code, for the sampling profiler: without end, a
# VU0 micro program of 256 NOP pairs started with VCALLMS, then 300 passes
# of an EE ALU loop. Prints one line first.
	.include "guest.inc"

	.equ VU0_MICRO, 0x11000000
	.equ LOWER_NOP, 0x8000033C
	.equ UPPER_NOP, 0x000002FF
	.equ UPPER_NOP_E, 0x400002FF    # the E bit: the program ends after the next pair

	.text
	.globl main
main:
	li $t0, VU0_MICRO
	li $t1, 256
	li $t2, UPPER_NOP
	li $t3, LOWER_NOP
1:	sw $t3, 0($t0)
	sw $t2, 4($t0)
	addiu $t1, $t1, -1
	bne $t1, $zero, 1b
	addiu $t0, $t0, 8
	li $t2, UPPER_NOP_E
	sw $t2, -12($t0)                # the second last pair's upper word
	la $a0, text
	jal kv_putline
	nop

2:	.word 0x4A000038                # vcallms 0
	li $t1, 300
3:	addu $t4, $t4, $t1
	xor $t5, $t5, $t4
	sll $t6, $t5, 3
	subu $t7, $t6, $t4
	or $t8, $t7, $t1
	and $t9, $t8, $t5
	addiu $t1, $t1, -1
	bne $t1, $zero, 3b
	nop
	b 2b
	nop

	.section .rodata
text:	.asciz "hot loops"
