# The debugger's stops in delay slots and its memory checks of every access
# width. Prints the addresses the tests stop at ("NAME HEX"), then runs:
#  - a loop of 12 turns whose bne has "addiu t5, t5, 1" in its delay slot
#    (taken 11 times, not taken on the 12th), so t5 counts the slot's runs;
#  - a loop of 12 turns whose bne has a store to ACCESS_BASE - 16 in its slot;
#  - one load or store of each kind, the n-th at ACCESS_BASE + 32 * n (the
#    quadword ones of the last two at a misaligned address, aligned down).
	.include "guest.inc"
	.set noreorder
	.text
	.globl main

	.equ ACCESS_BASE, 0x80100100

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
	showaddr name_loopbr, loop_branch
	showaddr name_loopslot, loop_slot
	showaddr name_storebr, store_branch
	showaddr name_storeslot, store_slot

	li $t5, 0
	li $t6, 12
loop_top:
	addiu $t6, $t6, -1
loop_branch:
	bne $t6, $zero, loop_top
loop_slot:
	addiu $t5, $t5, 1

	li $t1, ACCESS_BASE
	li $t6, 12
store_top:
	addiu $t6, $t6, -1
store_branch:
	bne $t6, $zero, store_top
store_slot:
	sw $t6, -16($t1)

	# t1 = ACCESS_BASE; each access at its own 32-byte slot.
	lb $t2, 0($t1)
	lbu $t2, 32($t1)
	lh $t2, 64($t1)
	lhu $t2, 96($t1)
	lw $t2, 128($t1)
	lwu $t2, 160($t1)
	lwl $t2, 192($t1)
	lwr $t2, 224($t1)
	ld $t2, 256($t1)
	ldl $t2, 288($t1)
	ldr $t2, 320($t1)
	lq $t2, 352($t1)
	lwc1 $f1, 384($t1)
	lqc2 $vf1, 416($t1)
	sb $t2, 448($t1)
	sh $t2, 480($t1)
	sw $t2, 512($t1)
	swl $t2, 544($t1)
	swr $t2, 576($t1)
	sd $t2, 608($t1)
	sdl $t2, 640($t1)
	sdr $t2, 672($t1)
	sq $t2, 704($t1)
	swc1 $f1, 736($t1)
	sqc2 $vf1, 768($t1)
	lq $t2, 804($t1)                # 800 + 4: reads [800, 816)
	sqc2 $vf1, 840($t1)             # 832 + 8: writes [832, 848)

	la $a0, done
	jal kv_putline
	nop
	epilogue

	.section .rodata
name_loopbr:	.asciz "loopbr "
name_loopslot:	.asciz "loopslot "
name_storebr:	.asciz "storebr "
name_storeslot:	.asciz "storeslot "
done:	.asciz "done"
