# The IOP side of iopedges: code and exceptions the IOP recompiler once ran
# unlike the interpreter. Prints "LABEL <16 hex digits>" lines, then raises
# the flag the EE side waits for.
# - A function in RAM's last two words falling into RAM's first (through the
#   next mirror), called, its first word rewritten, called again; then a
#   jump in RAM's last word whose delay slot is RAM's first word, the slot
#   rewritten between two calls.
# - SYSCALL and BREAK in the delay slot of a taken BEQ and of not-taken BNE,
#   BLTZ and BLTZAL, and a SYSCALL outside a slot after them: Cause.BD, the
#   code and EPC (as an offset from the branch or the instruction itself).
	.set noreorder
	.set noat

	.equ IOP_FLAG, 0xA0010000   # IOP RAM, seen by the EE at 0xBC010000
	.equ EXC_CAUSE, 0x200       # RAM words the handler writes, by $zero
	.equ EXC_EPC, 0x204
	.equ EXC_COUNT, 0x208

	.macro show label, reg
	.section .rodata
8:	.asciz "\label "
	.text
	move $s7, \reg
	la $a0, 8b
	jal kv_iop_puts
	nop
	jal kv_iop_puthex
	move $a0, $zero
	jal kv_iop_puthex
	move $a0, $s7
	jal newline
	nop
	.endm

	# Cause.BD, the code and EPC minus the address at `at`, of the last
	# exception, and how many were taken since the last report.
	.macro show_exception prefix, at
	lw $s1, EXC_CAUSE($zero)
	lw $s2, EXC_EPC($zero)
	la $s3, \at
	srl $s4, $s1, 31
	show \prefix\()_BD, $s4
	srl $s4, $s1, 2
	andi $s4, $s4, 31
	show \prefix\()_CODE, $s4
	subu $s4, $s2, $s3
	show \prefix\()_EPC, $s4
	lw $s4, EXC_COUNT($zero)
	nop
	show \prefix\()_TAKEN, $s4
	sw $zero, EXC_COUNT($zero)
	.endm

	.text
	.globl iop_main
iop_main:
	move $s0, $ra

	# The vector at 0x80000080: a jump to the handler below.
	la $t0, vector
	li $t1, 0xA0000080
	li $t2, 4
1:	lw $t3, 0($t0)
	addiu $t2, $t2, -1
	sw $t3, 0($t1)
	addiu $t0, $t0, 4
	bne $t2, $zero, 1b
	addiu $t1, $t1, 4
	sw $zero, EXC_COUNT($zero)

	# addiu v0, v0, 1; nop at 0x1FFFF8, then jr ra; addiu v0, v0, 0x10 at 0.
	li $t0, 0xA01FFFF8
	li $t1, 0x24420001
	sw $t1, 0($t0)
	sw $zero, 4($t0)
	li $t0, 0xA0000000
	li $t1, 0x03E00008
	sw $t1, 0($t0)
	li $t1, 0x24420010
	sw $t1, 4($t0)
	li $t4, 0x801FFFF8
	move $v0, $zero
	jalr $t4
	nop
	show MIRROR_FIRST, $v0
	li $t0, 0xA01FFFF8
	li $t1, 0x24420002          # addiu v0, v0, 2
	sw $t1, 0($t0)
	move $v0, $zero
	jalr $t4
	nop
	show MIRROR_SECOND, $v0

	# jr ra at 0x1FFFFC, its delay slot addiu v0, v0, 0x20 at 0.
	li $t0, 0xA01FFFFC
	li $t1, 0x03E00008
	sw $t1, 0($t0)
	li $t0, 0xA0000000
	li $t1, 0x24420020
	sw $t1, 0($t0)
	li $t4, 0x801FFFFC
	move $v0, $zero
	jalr $t4
	nop
	show MIRROR_SLOT_FIRST, $v0
	li $t0, 0xA0000000
	li $t1, 0x24420030          # addiu v0, v0, 0x30
	sw $t1, 0($t0)
	move $v0, $zero
	jalr $t4
	nop
	show MIRROR_SLOT_SECOND, $v0

	# The exceptions; the handler goes on after the slot when BD is set,
	# after the instruction otherwise.
taken:	beq $zero, $zero, 1f
	syscall 1
1:	show_exception TAKEN_SLOT, taken
plain:	syscall 2
	show_exception PLAIN, plain
bne_at:	bne $zero, $zero, 1f
	syscall 3
	li $s5, 0x55                # run on past the slot
1:	show_exception BNE_SLOT, bne_at
	show BNE_RAN_ON, $s5
bltz_at: bltz $zero, 1f
	break 4
1:	show_exception BLTZ_SLOT, bltz_at
	li $t0, 1
bltzal_at: bltzal $t0, 1f
	syscall 5
1:	move $s6, $ra
	show_exception BLTZAL_SLOT, bltzal_at
	la $t0, bltzal_at
	subu $s6, $s6, $t0
	show BLTZAL_LINK, $s6

	li $t0, IOP_FLAG
	li $t1, 1
	sw $t1, 0($t0)
	move $ra, $s0
	jr $ra
	nop

newline:
	lui $t9, 0xBF80
	li $t8, 10
	jr $ra
	sb $t8, 0x380C($t9)

vector:
	la $k0, handler
	jr $k0
	nop

handler:
	mfc0 $k0, $13
	nop
	sw $k0, EXC_CAUSE($zero)
	mfc0 $k0, $14
	nop
	sw $k0, EXC_EPC($zero)
	lw $k0, EXC_COUNT($zero)
	nop
	addiu $k0, $k0, 1
	sw $k0, EXC_COUNT($zero)
	mfc0 $k1, $13
	mfc0 $k0, $14
	bgez $k1, 1f                # BD clear
	addiu $k0, $k0, 4
	addiu $k0, $k0, 4           # BD: past the branch and its slot
1:	jr $k0
	rfe
