# COP0, SA, trap and FPU transfer/compare/branch instructions as a guest
# program (GNU as), each result printed; run alike on the interpreter and the
# recompiler. Count is not printed: it follows the cycles.
	.include "guest.inc"

	.text
	.globl main
main:
	prologue

	# Shift-amount moves.
	li $t0, 5
	mtsab $t0, 3
	mfsa $s0
	show MTSAB, $s0
	mtsah $t0, 3
	mfsa $s0
	show MTSAH, $s0
	li $t0, 0x1F
	mtsa $t0
	mfsa $s0
	show MTSA, $s0

	# COP0 moves, DI and EI in kernel mode (IE stays off).
	li $t0, 0x00ABCDEF
	mtc0 $t0, $4
	mfc0 $s0, $4
	show CONTEXT, $s0
	lui $t1, 0x0001
	mfc0 $t0, $12
	or $t0, $t0, $t1
	mtc0 $t0, $12
	sync.p
	di
	mfc0 $s0, $12
	and $s0, $s0, $t1
	show EIE_AFTER_DI, $s0
	ei
	mfc0 $s0, $12
	and $s0, $s0, $t1
	show EIE_AFTER_EI, $s0

	# The COP0 condition holds while no DMA channel is enabled.
	li $s0, 0
	bc0t 1f
	nop
	li $s0, 1
1:	show BC0T, $s0
	li $s0, 0
	bc0fl 2f
	addiu $s0, $s0, 1           # skipped: BC0FL not taken
2:	show BC0FL, $s0

	# Traps: two taken, two not.
	teq $zero, $zero
	tne $zero, $zero
	li $t0, -1
	tgeiu $t0, 5
	tlti $t0, -5
	show_exceptions TRAPS, TRAP_CODE

	# FPU transfers, a compare, a branch on it and the conversions.
	li $t0, 0xC0000000          # -2.0
	li $t1, 0xBF800000          # -1.0
	mtc1 $t0, $f1
	mtc1 $t1, $f2
	c.lt.s $f1, $f2
	li $s0, 0
	bc1t 3f
	nop
	li $s0, 1
3:	show BC1T_AFTER_LT, $s0
	li $s0, 0
	bc1fl 4f
	addiu $s0, $s0, 1           # skipped: C is set
4:	show BC1FL, $s0
	cfc1 $s0, $31
	show FCR31, $s0
	li $t0, 0x7FFFFFFF
	mtc1 $t0, $f3
	cvt.s.w $f4, $f3
	mfc1 $s0, $f4
	show CVT_S_W, $s0
	li $t0, 0x40399999          # 2.9
	mtc1 $t0, $f5
	.word 0x46002924            # cvt.w.s $f4, $f5
	mfc1 $s0, $f4
	show CVT_W_S, $s0
	li $t0, 0xCF32D05E          # -3.0e9
	mtc1 $t0, $f5
	.word 0x46002924
	mfc1 $s0, $f4
	show CVT_W_S_LOW, $s0
	c.f.s $f1, $f2
	cfc1 $s0, $31
	show FCR31_AFTER_C_F, $s0

	epilogue
