# Integer instructions run as a guest program: each line is a label and the
# low doubleword of the result; the test recomputes every value.
	.include "guest.inc"
	.text
	.globl main
main:
	prologue

	li $t0, 0x7FFFFFFF
	li $t1, 1
	addu $s0, $t0, $t1
	show ADDU_MAX, $s0
	li $s0, 0x1234
	add $s0, $t0, $t1           # overflows: s0 keeps its value
	show ADD_OV_KEEP, $s0
	show_exceptions ADD_OV_COUNT, ADD_OV_CODE

	li64 $t2, 0x80000000, 0
	li $t3, 1
	dsub $s0, $t2, $t3          # overflows
	show_exceptions DSUB_OV_COUNT, DSUB_OV_CODE
	dsubu $s0, $t2, $t3
	show DSUBU_MIN, $s0

	li $t0, 0x80000000
	srl $s0, $t0, 0
	show SRL_0, $s0
	sra $s0, $t0, 4
	show SRA_4, $s0
	dsra32 $s0, $t2, 31
	show DSRA32_31, $s0
	li $t4, 64
	li $t5, 0x1234
	dsllv $s0, $t5, $t4
	show DSLLV_64, $s0
	lui $s0, 0x8000
	show LUI_8000, $s0
	li $t3, -1                  # t0-t3 survive the show macro
	slt $s0, $t3, $t1
	show SLT_M1_1, $s0
	sltu $s0, $t3, $t1
	show SLTU_M1_1, $s0
	sltiu $s0, $t1, -1
	show SLTIU_1_M1, $s0
	andi $s0, $t3, 0x8001
	show ANDI_M1, $s0

	li $t0, -1
	multu $s0, $t0, $t0
	show MULTU_RD, $s0
	mfhi $s1
	show MULTU_HI, $s1
	li $t1, -3
	li $t2, 7
	mult $t1, $t2
	mflo $s0
	show MULT_LO, $s0
	mfhi $s0
	show MULT_HI, $s0
	mthi $zero
	li $t3, -1
	mtlo $t3
	li $t4, 1
	madd $s0, $t4, $t4          # 0:ffffffff + 1 = 1:00000000
	show MADD_RD, $s0
	mfhi $s0
	show MADD_HI, $s0
	mult1 $s0, $t1, $t2
	mflo1 $s1
	show MULT1_LO1, $s1
	mflo $s1
	show MULT1_LO_KEPT, $s1

	li $t0, 7
	li $t1, -2
	div $zero, $t0, $t1
	mflo $s0
	show DIV_7_M2_LO, $s0
	mfhi $s0
	show DIV_7_M2_HI, $s0
	li $t0, 5
	div $zero, $t0, $zero
	mflo $s0
	show DIV_5_0_LO, $s0
	mfhi $s0
	show DIV_5_0_HI, $s0
	li $t0, 0x80000000
	li $t1, -1
	div $zero, $t0, $t1
	mflo $s0
	show DIV_MIN_M1_LO, $s0
	li $t1, 1
	divu $zero, $t0, $t1
	mflo $s0
	show DIVU_MIN_1_LO, $s0

	li $t0, 5
	mtsab $t0, 3
	mfsa $s0
	show MTSAB_5_3, $s0
	mtsah $t0, 3
	mfsa $s0
	show MTSAH_5_3, $s0

	li $t0, 4
	teq $t0, $t0
	tne $t0, $t0
	show_exceptions TEQ_COUNT, TEQ_CODE
	tgeiu $t0, -1               # 4 >= all ones? no
	show_exceptions TGEIU_COUNT, TGEIU_CODE
	syscall
	show_exceptions SYSCALL_COUNT, SYSCALL_CODE
	break
	show_exceptions BREAK_COUNT, BREAK_CODE

	epilogue
