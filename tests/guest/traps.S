# 1000 traps in a row, each logging the same line, then one TLB miss whose
# line differs: the runner folds the run of repeats and says so before the
# new line.
	.include "guest.inc"
	.set noreorder
	.text
	.globl main
main:
	move $s7, $ra
	li $s0, 1000
1:	teq $zero, $zero
	addiu $s0, $s0, -1
	bne $s0, $zero, 1b
	nop
	li $t0, 0xFFFFFFF0
	lw $t1, 0($t0)
	la $a0, t_done
	jal kv_putline
	nop
	move $ra, $s7
	jr $ra
	nop

	.section .rodata
t_done:	.asciz "traps done"
