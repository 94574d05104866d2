# The IOP side of iopgte: runs a few geometry commands and register moves
# through the interpreter's COP2 path and prints "LABEL <16 hex digits>"
# lines of their results, then raises the flag the EE side waits for.
	.set noreorder
	.set noat

	.equ IOP_FLAG, 0xA0010000   # IOP RAM, seen by the EE at 0xBC010000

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

	.macro showdata label, n
	mfc2 $s6, $\n
	nop
	show \label, $s6
	.endm

	.macro showflag label
	cfc2 $s6, $31
	nop
	show \label, $s6
	.endm

	.text
	.globl iop_main
iop_main:
	move $s0, $ra

	# Identity rotation, TR = (0, 0, 0x100), H = 0x100, DQA = 1, DQB = 0,
	# no screen offset: MAC0 then shows the projection factor q.
	li $t0, 0x1000
	ctc2 $t0, $0
	ctc2 $zero, $1
	ctc2 $t0, $2
	ctc2 $zero, $3
	ctc2 $t0, $4
	ctc2 $zero, $5
	ctc2 $zero, $6
	li $t1, 0x100
	ctc2 $t1, $7
	ctc2 $t1, $26
	li $t1, 1
	ctc2 $t1, $27
	ctc2 $zero, $28
	ctc2 $zero, $24
	ctc2 $zero, $25

	# RTPS of V0 = (0x20, -0x10, 0).
	li $t0, 0xFFF00020
	mtc2 $t0, $0
	mtc2 $zero, $1
	c2 0x080001
	showdata RTPS_SXY2, 14
	showdata RTPS_SZ3, 19
	showdata RTPS_MAC0, 24
	showdata RTPS_IR0, 8
	showflag RTPS_FLAG

	# NCLIP of (0, 0), (0x10, 0), (0, 0x10) pushed through SXYP.
	mtc2 $zero, $15
	li $t0, 0x10
	mtc2 $t0, $15
	li $t0, 0x00100000
	mtc2 $t0, $15
	c2 0x000006
	showdata NCLIP_MAC0, 24

	# AVSZ3 saturating: SZ1 = SZ2 = SZ3 = 0xFFFF, ZSF3 = 0x1000.
	li $t0, 0xFFFF
	mtc2 $t0, $17
	mtc2 $t0, $18
	mtc2 $t0, $19
	li $t0, 0x1000
	ctc2 $t0, $29
	c2 0x00002D
	showdata AVSZ3_OTZ, 7
	showdata AVSZ3_MAC0, 24
	showflag AVSZ3_FLAG

	# MVMVA with the zero matrix (mx = 3) and TR: MAC = TR.
	c2 0x060012
	showdata MVMVA_MAC3, 27

	# IRGB unpacks into IR1-IR3, ORGB packs them again.
	li $t0, 0x7FFF
	mtc2 $t0, $28
	showdata IRGB_IR1, 9
	showdata ORGB, 29

	# LZCS / LZCR, and LWC2/SWC2 with the IR sign rule.
	li $t0, 0x00010000
	mtc2 $t0, $30
	showdata LZCR, 31
	la $t0, words
	lwc2 $9, 0($t0)
	li $t1, IOP_FLAG
	swc2 $9, 0x10($t1)
	lw $s6, 0x10($t1)
	nop
	show LWC2_IR1, $s6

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

	.section .rodata
	.balign 4
words:	.word 0x00018000
