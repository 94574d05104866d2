# The fast boot's handover: like a BIOS, puts the name of its menu program
# ("rom0:OSDSYS") and a word pointing at it in RAM and jumps to the boot
# address 0x82000. The code there prints the name the pointer then names:
# the BIOS's own menu, or the ELF the boot hook put in its place, and boots
# it (the menu boots the disc in the drive); then it comes back to the boot
# address once more (an ELF entered there sees a second arrival) and prints
# END.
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
	nop
	addiu $s1, $s1, 1
	li $t0, BOOT_POINTER
	lw $a0, 0($t0)
	la $t9, boot_elf             # returns only when no host ELF was loaded
	jalr $t9
	nop
	li $t0, BOOT_ADDRESS
	jr $t0
	nop
4:	la $a0, endline
	la $t9, kv_putline
	jalr $t9
	nop
3:	b 3b
	nop
stub_end:

# a0 = the boot name. It goes to the IOP, which reads the ELF into its RAM:
# a "host:" file, a "cdrom0:" file, or for the menu's own name the disc's
# boot file; its loadable segments are copied (the rest of each zeroed) and
# the entry point is jumped to. A disc that does not boot stops here (the
# IOP has printed why); a host file that was not read comes back.
	.equ IOP_REQUEST, 0xBC010000
	.equ IOP_NAME, 0xBC010100
	.equ IOP_BUFFER, 0xBC020000
boot_elf:
	move $s5, $ra
	lbu $s6, 0($a0)              # 'h': a host file
	li $t2, IOP_NAME
5:	lbu $t0, 0($a0)
	addiu $a0, $a0, 1
	sb $t0, 0($t2)
	bne $t0, $zero, 5b
	addiu $t2, $t2, 1
	li $t0, IOP_REQUEST
	li $t1, 1
	sw $t1, 0($t0)
6:	lw $t1, 8($t0)
	beq $t1, $zero, 6b
	nop
	lw $t2, 4($t0)
	li $s3, IOP_BUFFER
	blez $t2, 8f
	nop
	lw $s4, 24($s3)              # e_entry
	lw $t3, 28($s3)              # e_phoff
	lhu $t5, 42($s3)             # e_phentsize
	lhu $t4, 44($s3)             # e_phnum
	addu $t3, $s3, $t3
7:	beq $t4, $zero, 12f
	lw $t6, 0($t3)
	li $t7, 1                    # PT_LOAD
	bne $t6, $t7, 11f
	lw $a1, 4($t3)
	lw $a2, 8($t3)
	lw $a3, 16($t3)
	lw $t8, 20($t3)
	addu $a1, $s3, $a1
	lui $t9, 0x8000
	or $a2, $a2, $t9             # through kseg0
	subu $t8, $t8, $a3           # bytes to zero after the file's
10:	beq $a3, $zero, 13f
	lbu $t6, 0($a1)
	sb $t6, 0($a2)
	addiu $a1, $a1, 1
	addiu $a2, $a2, 1
	b 10b
	addiu $a3, $a3, -1
13:	blez $t8, 11f
	nop
	sb $zero, 0($a2)
	addiu $a2, $a2, 1
	b 13b
	addiu $t8, $t8, -1
11:	addu $t3, $t3, $t5
	b 7b
	addiu $t4, $t4, -1
12:	jr $s4
	nop
8:	li $t1, 'h'
	bne $s6, $t1, 9f
	nop
	la $a0, noelf
	la $t9, kv_putline
	jalr $t9
	nop
	jr $s5
	nop
9:	b 9b
	nop

	.section .rodata
noelf:	.asciz "no ELF was read"
osdsys:	.asciz "rom0:OSDSYS"
endline: .asciz "END"
