# Accesses a hostile program may make: bytes at the top of the address
# space, halfwords at the end of pages a TLB entry maps to the last physical
# page below and above 2 GB, Deci2 parameter blocks that run past their page,
# and last a jump to a pc off a word boundary. The host must survive each.
	.include "guest.inc"
	.set noreorder
	.text
	.globl main
main:
	move $s7, $ra
	la $a0, t_top
	jal kv_putline
	nop

	li $t0, -1
	lb $t1, 0($t0)
	sb $t1, 0($t0)

	# TLB entry 1: 0xE0000000 onto PFN 0x7FFFF, 0xE0001000 onto PFN 0xFFFFF.
	li $t0, 1
	mtc0 $t0, $0
	mtc0 $zero, $5
	li $t0, 0xE0000000
	mtc0 $t0, $10
	li $t0, (0x7FFFF << 6) | 2
	mtc0 $t0, $2
	li $t0, (0xFFFFF << 6) | 2
	mtc0 $t0, $3
	sync.p
	tlbwi
	sync.p
	li $t0, 0xE0000000
	lh $t1, 0xFFE($t0)
	sh $t1, 0xFFE($t0)
	lh $t1, 0x1FFE($t0)
	sh $t1, 0x1FFE($t0)

	la $a0, t_deci2
	jal kv_putline
	nop

	# A mark in the scratch pad (TLB entry 2), which follows RAM in host memory.
	li $t0, 2
	mtc0 $t0, $0
	li $s0, 0x70000000
	mtc0 $s0, $10
	li $t0, 0x80000006
	mtc0 $t0, $2
	li $t0, 6
	mtc0 $t0, $3
	sync.p
	tlbwi
	sync.p
	li $t0, 0x5CA7C4ED
	sw $t0, 0($s0)

	# Open with the block's address at RAM's last 12 bytes, then send.
	li $s1, 0x80010000
	li $t0, 0x01FFFFF4
	sw $t0, 4($s1)
	sw $zero, 8($s1)
	li $t0, 0x81FFFFF4
	sw $zero, 4($t0)          # length 0: no text, only the answer word
	li $v1, 0x7C
	li $a0, 1
	move $a1, $s1
	syscall
	li $v1, 0x7C
	li $a0, 3
	syscall

	# The same with a block at the end of VU0's data page.
	li $t0, 0x11004FF4
	sw $t0, 4($s1)
	li $v1, 0x7C
	li $a0, 1
	move $a1, $s1
	syscall
	li $v1, 0x7C
	li $a0, 3
	syscall

	# Open with its own block across RAM's end.
	li $v1, 0x7C
	li $a0, 1
	li $a1, 0x81FFFFF8
	syscall

	la $a0, t_scratch
	jal kv_puts
	nop
	lw $a0, 0($s0)
	jal kv_puthex
	nop
	jal kv_newline
	nop

	la $a0, t_jump
	jal kv_putline
	nop
	li $t0, 0xB1004FFE
	jr $t0
	nop
	move $ra, $s7
	jr $ra
	nop

	.section .rodata
t_top:	.asciz "top pages"
t_deci2:	.asciz "deci2 blocks"
t_scratch:	.asciz "scratch "
t_jump:	.asciz "misaligned jump"
