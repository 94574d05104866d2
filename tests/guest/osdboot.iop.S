# The IOP side of osdboot: waits for the EE to hand it a boot name, reads
# the ELF it names into IOP RAM and reports the size read (negative: it
# failed). A "host:" file is opened, read and closed through the I/O
# manager's import stubs, as a loader module does; any other name boots the
# disc in the drive (osdboot/discboot.iop.c), which prints why it failed.
# Then it runs osd_iop_idle over and over: nothing in osdboot
# (osdboot/idle.iop.S), a memory-card poll in osdbootmcd.
	.set noreorder
	.set noat

	.equ REQUEST, 0xA0010000     # set by the EE: the name is at NAME
	.equ RESULT, 0xA0010004      # bytes read, or the open's error
	.equ DONE, 0xA0010008
	.equ NAME, 0xA0010100
	.equ BUFFER, 0xA0020000      # the EE sees it at 0xBC020000
	.equ BUFFER_SIZE, 0x40000
	.equ DISC_BUFFER_SIZE, 0x180000  # up to the stack's last 320 KB
	.equ TABLE, 0x00004000       # the import table: its start word, the library name at +12
	.equ UNSERVED, 0x00005000    # where a call the emulator does not serve ends

	.text
	.globl iop_main
iop_main:
	# The table with stubs 0-8: j UNSERVED, then addiu $0, $0, index.
	li $t0, TABLE | 0xA0000000
	li $t1, 0x41E00000
	sw $t1, 0($t0)
	sw $zero, 4($t0)
	sw $zero, 8($t0)
	la $t2, libname
	lw $t1, 0($t2)
	sw $t1, 12($t0)
	lw $t1, 4($t2)
	sw $t1, 16($t0)
	li $t3, 0x08000000 | (UNSERVED >> 2)
	li $t4, 0x24000000
	addiu $t5, $t0, 20
	li $t6, 9
1:	sw $t3, 0($t5)
	sw $t4, 4($t5)
	addiu $t4, $t4, 1
	addiu $t6, $t6, -1
	bne $t6, $zero, 1b
	addiu $t5, $t5, 8
	li $t0, UNSERVED | 0xA0000000
	li $t1, 0x1000FFFF           # b .
	sw $t1, 0($t0)
	sw $zero, 4($t0)

	li $s0, REQUEST
2:	lw $t0, 0($s0)
	beq $t0, $zero, 2b
	nop

	li $t0, NAME
	lbu $t0, 0($t0)
	li $t1, 'h'
	beq $t0, $t1, 5f
	nop
	li $a0, NAME
	li $a1, BUFFER
	li $a2, DISC_BUFFER_SIZE
	jal osd_disc_boot
	nop
	b 3f
	nop

5:	li $a0, NAME
	li $a1, 1                    # read only
	li $t9, TABLE + 20 + 8 * 4       # open
	jalr $t9
	nop
	bltz $v0, 3f
	move $s1, $v0
	move $a0, $s1
	li $a1, BUFFER
	li $a2, BUFFER_SIZE
	li $t9, TABLE + 20 + 8 * 6       # read
	jalr $t9
	nop
	move $s2, $v0
	move $a0, $s1
	li $t9, TABLE + 20 + 8 * 5       # close
	jalr $t9
	nop
	move $v0, $s2
3:	sw $v0, 4($s0)
	li $t0, 1
	sw $t0, 8($s0)
4:	jal osd_iop_idle             # what the ROM does while it waits
	nop
	b 4b
	nop

	.section .rodata
	.balign 4
libname: .ascii "ioman\0\0\0"
