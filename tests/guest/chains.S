# Chains of taken branches, each in the delay slot of the one before:
# 200,000 in ROM, then 200,000 built in RAM, then a chain of taken
# coprocessor branches (BC0T on CPCOND0, BC1T on the FPU condition) built
# in RAM. Each ends at the innermost branch's target and prints its line.
	.include "guest.inc"
	.set noreorder
	.equ CHAIN, 200000
	.equ BEQ_ZERO, 0x10000000    # beq $0, $0, 0
	.equ BC0T_ZERO, 0x41010000   # bc0t 0
	.equ BC1T_ZERO, 0x45010000   # bc1t 0
	.equ JR_RA, 0x03E00008
	.text
	.globl main
main:
	move $s7, $ra
	.fill CHAIN, 4, BEQ_ZERO
	nop
	la $a0, t_rom
	jal kv_putline
	nop

	li $a0, 0x80100000
	li $a1, BEQ_ZERO
	li $a2, BEQ_ZERO
	jal build_chain
	nop
	li $t0, 0x80100000
	jalr $t0
	nop
	la $a0, t_ram
	jal kv_putline
	nop

	mtc1 $zero, $f0
	c.eq.s $f0, $f0             # the FPU condition holds
	li $a0, 0x80100000
	li $a1, BC0T_ZERO
	li $a2, BC1T_ZERO
	jal build_chain
	nop
	li $t0, 0x80100000
	jalr $t0
	nop
	la $a0, t_cop
	jal kv_putline
	nop

	move $ra, $s7
	jr $ra
	nop

# CHAIN words at a0, alternating a1 and a2, then jr $ra and its slot.
build_chain:
	li $t1, CHAIN / 2
1:	sw $a1, 0($a0)
	sw $a2, 4($a0)
	addiu $t1, $t1, -1
	bne $t1, $zero, 1b
	addiu $a0, $a0, 8
	li $t2, JR_RA
	sw $t2, 0($a0)
	jr $ra
	sw $zero, 4($a0)

	.section .rodata
t_rom:	.asciz "rom chain"
t_ram:	.asciz "ram chain"
t_cop:	.asciz "coprocessor chain"
