# The debugger's stops: prints the addresses it stops at ("NAME HEX"), then
# runs a counted loop that stores t0 = 0..7 into the word at 0x80100000, a
# call, and a taken branch whose delay slot sets t3.
	.include "guest.inc"
	.set noreorder
	.text
	.globl main

	.macro showaddr text, addr
	la $a0, \text
	jal kv_puts
	nop
	la $a0, \addr
	jal kv_puthex
	nop
	jal kv_newline
	nop
	.endm

main:
	prologue
	showaddr name_store, loop_store
	showaddr name_func, dbg_func
	showaddr name_branch, slot_branch
	showaddr name_slot, slot
	li $t0, 0
	lui $t1, 0x8010
loop_store:
	sw $t0, 0($t1)
	addiu $t0, $t0, 1
	slti $t2, $t0, 8
	bne $t2, $zero, loop_store
	nop
	jal dbg_func
	nop
slot_branch:
	beq $zero, $zero, 1f
slot:
	addiu $t3, $zero, 7
	nop
1:	la $a0, done
	jal kv_putline
	nop
	epilogue

dbg_func:
	jr $ra
	addiu $v0, $zero, 1

	.section .rodata
name_store:	.asciz "store "
name_func:	.asciz "func "
name_branch:	.asciz "branch "
name_slot:	.asciz "slot "
done:	.asciz "done"
