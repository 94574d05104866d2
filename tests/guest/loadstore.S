# Loads and stores as a guest program over a buffer in RAM; each line is a
# label and the low doubleword of the result.
	.include "guest.inc"
	.equ BUF, 0x80020000
	.text
	.globl main
main:
	prologue
	lui $s5, %hi(BUF)
	la $t0, bytes               # copy the 16-byte pattern into RAM
	li $t1, 16
1:	lbu $t2, 0($t0)
	sb $t2, 0($s5)
	addiu $t0, $t0, 1
	addiu $s5, $s5, 1
	addiu $t1, $t1, -1
	bne $t1, $zero, 1b
	nop
	lui $s5, %hi(BUF)

	lb $s0, 0($s5)
	show LB_0, $s0
	lbu $s0, 0($s5)
	show LBU_0, $s0
	lh $s0, 2($s5)
	show LH_2, $s0
	lhu $s0, 2($s5)
	show LHU_2, $s0
	lw $s0, 4($s5)
	show LW_4, $s0
	lwu $s0, 4($s5)
	show LWU_4, $s0
	ld $s0, 8($s5)
	show LD_8, $s0

	li64 $s0, 0x12345678, 0x11223344
	lwl $s0, 4($s5)
	show LWL_4, $s0
	li64 $s0, 0x12345678, 0x11223344
	lwr $s0, 5($s5)
	show LWR_5, $s0
	lwl $s0, 7($s5)
	lwr $s0, 4($s5)
	show LWLR_WORD, $s0
	ldl $s0, 10($s5)
	ldr $s0, 3($s5)
	show LDLR_3, $s0

	li64 $t0, 0x88776655, 0x44332211
	sd $t0, 16($s5)
	sd $zero, 24($s5)
	swl $t0, 24($s5)
	swr $t0, 27($s5)
	ld $s0, 24($s5)
	show SWL_SWR, $s0
	sdl $t0, 33($s5)
	sdr $t0, 33($s5)
	ld $s0, 32($s5)
	show SDL_SDR_LO, $s0
	ld $s0, 40($s5)
	show SDL_SDR_HI, $s0

	sq $t0, 0x3C($s5)           # stores at 0x30: low half t0, high half 0 (upper of t0)
	lq $s1, 0x3F($s5)
	ld $s0, 0x30($s5)
	show SQ_LO, $s0
	show LQ_LO, $s1
	lui $t1, 0x1234
	sb $t1, 0x50($s5)          # byte store of the low byte (0)
	li $t1, 0x1AB
	sb $t1, 0x51($s5)
	lhu $s0, 0x50($s5)
	show SB_PAIR, $s0
	epilogue

	.section .rodata
bytes:	.byte 0x81, 0x02, 0x83, 0x94, 0xF5, 0x06, 0x87, 0x08
	.byte 0x19, 0x9A, 0x2B, 0xBC, 0x3D, 0xCE, 0x4F, 0xE0
