# The fast boot's handover: like a BIOS, puts the name of its menu program
# ("rom0:OSDSYS") and a word pointing at it in RAM and jumps to the boot
# address 0x82000. The code there prints the name the pointer then names:
# the BIOS's own menu, or the ELF the boot hook put in its place; then it
# comes back to the boot address once more (an ELF entered there sees a
# second arrival) and prints END.
	.include "guest.inc"
	.equ BOOT_ADDRESS, 0x00082000
	.equ BOOT_POINTER, 0x820F0   # below the name: the hook searches down from it
	.equ BOOT_NAME, 0x82100      # a multiple of 8: the hook searches in steps of 8
	.text
	.globl main
main:
	la $t0, stub_start
	la $t1, stub_end
	lui $t2, 0x8008              # kseg0 view of the boot address
	ori $t2, $t2, 0x2000
1:	lw $t3, 0($t0)
	addiu $t0, $t0, 4
	sw $t3, 0($t2)
	bne $t0, $t1, 1b
	addiu $t2, $t2, 4

	la $t0, osdsys
	lui $t2, 0x8008
	ori $t2, $t2, 0x2100
2:	lbu $t3, 0($t0)
	addiu $t0, $t0, 1
	sb $t3, 0($t2)
	bne $t3, $zero, 2b
	addiu $t2, $t2, 1

	move $s1, $zero              # passes through the boot address
	li $t3, BOOT_NAME
	lui $t2, 0x8008
	sw $t3, 0x20F0($t2)
	li $t0, BOOT_ADDRESS
	jr $t0
	nop

# Copied to the boot address: absolute addresses only.
stub_start:
	li $t0, BOOT_POINTER
	lw $a0, 0($t0)
	la $t9, kv_putline
	jalr $t9
	nop
	bne $s1, $zero, 4f
	li $t0, BOOT_ADDRESS
	jr $t0
	addiu $s1, $s1, 1
4:	la $a0, endline
	la $t9, kv_putline
	jalr $t9
	nop
3:	b 3b
	nop
stub_end:

	.section .rodata
osdsys:	.asciz "rom0:OSDSYS"
endline: .asciz "END"
