# Reset code shared by the guest programs: the IOP runs iop_main when the
# program has one (an R3000 routine, see iop.inc) and parks itself, the EE
# leaves the error level (so exceptions take the boot vectors instead of a
# reset), sets a stack in RAM and calls main; afterwards it prints "END"
# and spins. The general exception vector at 0xBFC00380 counts exceptions,
# keeps the last Cause and resumes after the faulting instruction; the
# interrupt vector at 0xBFC00400 counts the same way, turns IE off (an
# interrupt stays pending until the program clears its source) and resumes
# at the interrupted instruction.
#
# Helpers (o32 convention, may clobber t0-t9, a0-a3, v0-v1):
#   kv_puts(a0 = text)          text without its line end
#   kv_putline(a0 = text)       text, then a line end
#   kv_puthex(a0 = value)       8 hex digits
#   kv_puthex64(a0 = high, a1 = low)  16 hex digits
#   kv_putdec(a0 = value)       unsigned decimal
#   kv_newline()
	.set noreorder
	.set noat

	.equ SIO_TXFIFO, 0xB000F180
	.equ EXC_COUNT, 0x80000100
	.equ EXC_CAUSE, 0x80000104
	.equ EXC_EPC, 0x80000108

	.weak iop_main

	.section .text.reset, "ax"
	.globl _reset
_reset:
	mfc0 $k0, $15            # PRId: the EE's implementation number is 0x2E
	srl $k0, $k0, 8
	li $k1, 0x2E
	bne $k0, $k1, iop_start
	nop
	b ee_start
	nop
iop_start:                   # R3000 instructions only
	lui $sp, 0x801F          # stack near the top of IOP RAM
	la $k0, iop_main
	beq $k0, $zero, iop_park
	nop
	jalr $k0
	nop
iop_park:
	b iop_park
	nop

	.org 0x380
exc_vector:
	lui $k0, %hi(EXC_COUNT)
	lw $k1, %lo(EXC_COUNT)($k0)
	addiu $k1, $k1, 1
	sw $k1, %lo(EXC_COUNT)($k0)
	mfc0 $k1, $13
	sw $k1, %lo(EXC_CAUSE)($k0)
	mfc0 $k1, $14
	sw $k1, %lo(EXC_EPC)($k0)
	addiu $k1, $k1, 4        # resume after the faulting instruction
	mtc0 $k1, $14
	sync.p
	eret
	nop

	.org 0x400
int_vector:
	lui $k0, %hi(EXC_COUNT)
	lw $k1, %lo(EXC_COUNT)($k0)
	addiu $k1, $k1, 1
	sw $k1, %lo(EXC_COUNT)($k0)
	mfc0 $k1, $13
	sw $k1, %lo(EXC_CAUSE)($k0)
	mfc0 $k1, $14
	sw $k1, %lo(EXC_EPC)($k0)
	mfc0 $k1, $12
	srl $k1, $k1, 1          # IE off
	sll $k1, $k1, 1
	mtc0 $k1, $12
	sync.p
	eret
	nop

ee_start:
	lui $t0, 0x0040          # BEV only: interrupts off, EXL and ERL clear
	mtc0 $t0, $12
	sync.p
	lui $sp, 0x8010          # stack at the top of the first MB of RAM
	lui $t0, %hi(EXC_COUNT)
	sw $zero, %lo(EXC_COUNT)($t0)
	sw $zero, %lo(EXC_CAUSE)($t0)
	sw $zero, %lo(EXC_EPC)($t0)
	jal main
	nop
	la $a0, end_text
	jal kv_putline
	nop
ee_spin:
	b ee_spin
	nop

	.text
	.globl kv_putc
kv_putc:                     # a0 = byte
	lui $t9, %hi(SIO_TXFIFO)
	jr $ra
	sb $a0, %lo(SIO_TXFIFO)($t9)

	.globl kv_newline
kv_newline:
	lui $t9, %hi(SIO_TXFIFO)
	li $t8, 10
	jr $ra
	sb $t8, %lo(SIO_TXFIFO)($t9)

	.globl kv_puts
kv_puts:
	lui $t9, %hi(SIO_TXFIFO)
1:	lbu $t8, 0($a0)
	beq $t8, $zero, 2f
	addiu $a0, $a0, 1
	b 1b
	sb $t8, %lo(SIO_TXFIFO)($t9)
2:	jr $ra
	nop

	.globl kv_putline
kv_putline:
	move $t7, $ra
	jal kv_puts
	nop
	move $ra, $t7
	b kv_newline
	nop

	.globl kv_puthex
kv_puthex:                   # a0 = value: 8 digits
	lui $t9, %hi(SIO_TXFIFO)
	li $t6, 28
1:	srlv $t8, $a0, $t6
	andi $t8, $t8, 15
	sltiu $t5, $t8, 10
	bne $t5, $zero, 2f
	addiu $t8, $t8, 48
	addiu $t8, $t8, 39       # 'a' - '0' - 10
2:	sb $t8, %lo(SIO_TXFIFO)($t9)
	bne $t6, $zero, 1b
	addiu $t6, $t6, -4
	jr $ra
	nop

	.globl kv_puthex64
kv_puthex64:                 # a0 = high word, a1 = low word
	move $t7, $ra
	jal kv_puthex
	nop
	move $a0, $a1
	move $ra, $t7
	b kv_puthex
	nop

	.globl kv_putdec
kv_putdec:                   # a0 = unsigned value
	addiu $sp, $sp, -16
	move $t6, $sp            # digits are built backwards on the stack
	addiu $t6, $t6, 15
	sb $zero, 0($t6)
	li $t5, 10
1:	divu $zero, $a0, $t5
	mfhi $t8
	mflo $a0
	addiu $t8, $t8, 48
	addiu $t6, $t6, -1
	bne $a0, $zero, 1b
	sb $t8, 0($t6)
	move $t4, $ra
	jal kv_puts
	move $a0, $t6
	move $ra, $t4
	jr $ra
	addiu $sp, $sp, 16

	.section .rodata
end_text:
	.asciz "END"
