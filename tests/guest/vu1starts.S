# VIF1 starts that find VU1 busy: each stream of vifcodes goes to VIF1
# through the FIFO (EE stores to 0x10005000, back to back) and by DMA; the
# EE then waits until VIF1 and VU1 are idle and prints how often program A
# and program B ran. A start that finds VU1 running must wait for it and
# run after it: none is lost, none waits for a later write.
#   A (at 0): counts its run in VU1 data word 0, then runs the delay loop
#             (VU1 data word 8 outer passes of 32767 inner ones, about half
#             a million VU cycles each), then ends.
#   B (right after A, where MSCNT goes on): counts its run in data word 4.
	.include "guest.inc"

	.equ VU1_MICRO, 0xB1008000
	.equ VU1_DATA, 0xB100C000
	.equ VIF1_STAT, 0xB0003C00
	.equ VIF1_FIFO, 0xB0005000
	.equ VIF1_CHCR, 0xB0009000
	.equ VIF1_MADR, 0xB0009010
	.equ VIF1_QWC, 0xB0009020
	.equ DMAC_CTRL, 0xB000E000
	.equ DMA_BUFFER, 0xA0100000   # uncached view of physical 0x00100000
	.equ PAIRS, 38
	.equ LONG, 8                  # outer passes: past a start's cycle budget
	.equ SHORT, 0

	# One stream of `qwords` quadwords at `stream`, sent by `send` (send_fifo
	# or send_dma) to A with `outer` delay passes; prints the runs of A and B.
	.macro scenario name, stream, qwords, outer, send
	li $a0, \outer
	jal prepare
	nop
	la $a0, \stream
	jal \send
	li $a1, \qwords
	jal wait_idle
	nop
	li $t0, VU1_DATA
	lwu $s0, 0($t0)
	show \name\()_A, $s0
	li $t0, VU1_DATA
	lwu $s0, 16($t0)
	show \name\()_B, $s0
	.endm

	.text
	.globl main
main:
	prologue
	copy_quadwords program, VU1_MICRO, PAIRS / 2

	scenario FIFO_LONG, two_starts, 2, LONG, send_fifo
	scenario DMA_LONG, two_starts, 2, LONG, send_dma
	scenario FIFO_AA, packed_aa, 1, SHORT, send_fifo
	scenario DMA_AA, packed_aa, 1, SHORT, send_dma
	scenario FIFO_ABAB, packed_abab, 1, SHORT, send_fifo
	scenario DMA_ABAB, packed_abab, 1, SHORT, send_dma
	scenario FIFO_NINE_FOUR, nine_four, 5, SHORT, send_fifo
	scenario DMA_NINE_FOUR, nine_four, 5, SHORT, send_dma
	scenario FIFO_LONG_ABAB, packed_abab, 1, LONG, send_fifo
	scenario DMA_LONG_ABAB, packed_abab, 1, LONG, send_dma
	epilogue

# Clears both run counters and sets A's delay passes to a0.
prepare:
	li $t0, VU1_DATA
	sw $zero, 0($t0)
	sw $zero, 16($t0)
	jr $ra
	sw $a0, 32($t0)

# Stores a1 quadwords from a0 into the VIF1 FIFO, back to back.
send_fifo:
	li $t1, VIF1_FIFO
1:	lq $t0, 0($a0)
	sq $t0, 0($t1)
	addiu $a1, $a1, -1
	bnez $a1, 1b
	addiu $a0, $a0, 16
	jr $ra
	nop

# Copies a1 quadwords from a0 to the DMA buffer and sends them by a
# normal-mode VIF1 DMA.
send_dma:
	li $t1, DMA_BUFFER
	move $t2, $a1
1:	lq $t0, 0($a0)
	sq $t0, 0($t1)
	addiu $t2, $t2, -1
	addiu $a0, $a0, 16
	bnez $t2, 1b
	addiu $t1, $t1, 16
	li $t0, 1
	li $t1, DMAC_CTRL
	sw $t0, 0($t1)
	li $t0, 0x00100000
	li $t1, VIF1_MADR
	sw $t0, 0($t1)
	li $t1, VIF1_QWC
	sw $a1, 0($t1)
	li $t0, 0x101                 # from memory, normal mode, STR
	li $t1, VIF1_CHCR
	jr $ra
	sw $t0, 0($t1)

# Polls until the VIF1 channel has stopped, VIF1 waits for no program
# (VEW clear) and VU1 is idle (VPU_STAT bit 8), at most 0x4000000 times.
wait_idle:
	li $t3, 0x04000000
1:	li $t0, VIF1_CHCR
	lw $t1, 0($t0)
	andi $t1, $t1, 0x100
	li $t0, VIF1_STAT
	lw $t2, 0($t0)
	andi $t2, $t2, 4
	or $t1, $t1, $t2
	.word 0x4842E800              # cfc2 $v0, vi29 (VPU_STAT)
	andi $v0, $v0, 0x100
	or $t1, $t1, $v0
	beqz $t1, 2f
	addiu $t3, $t3, -1
	bnez $t3, 1b
	nop
2:	jr $ra
	nop

	.section .rodata
	.balign 16
program:
	# A: lower word first, then the upper (NOP 0x2FF, with the E bit 0x400002FF).
	.word 0x09010000, 0x000002FF   #  0: ILW.x vi1, 0(vi0)       runs of A
	.word 0x09040002, 0x000002FF   #  1: ILW.x vi4, 2(vi0)       outer passes
	.word 0x8000033C, 0x000002FF   #  2
	.word 0x80010872, 0x000002FF   #  3: IADDI vi1, vi1, 1
	.word 0x8000033C, 0x000002FF   #  4
	.word 0x0B010000, 0x000002FF   #  5: ISW.x vi1, 0(vi0)
	.word 0x50040016, 0x000002FF   #  6: outer: IBEQ vi4, vi0, end
	.word 0x8000033C, 0x000002FF   #  7
	.word 0x11E207FF, 0x000002FF   #  8: IADDIU vi2, vi0, 0x7FFF
	.word 0x800217F2, 0x000002FF   #  9: inner: IADDI vi2, vi2, -1
	.rept 13
	.word 0x8000033C, 0x000002FF   # 10-22
	.endr
	.word 0x520207F1, 0x000002FF   # 23: IBNE vi2, vi0, inner
	.word 0x8000033C, 0x000002FF   # 24
	.word 0x800427F2, 0x000002FF   # 25: IADDI vi4, vi4, -1
	.word 0x8000033C, 0x000002FF   # 26
	.word 0x400007EA, 0x000002FF   # 27: B outer
	.word 0x8000033C, 0x000002FF   # 28
	.word 0x8000033C, 0x400002FF   # 29: end: NOP (E bit)
	.word 0x8000033C, 0x000002FF   # 30
	# B: where MSCNT goes on after A.
	.word 0x09010001, 0x000002FF   # 31: ILW.x vi1, 1(vi0)       runs of B
	.word 0x8000033C, 0x000002FF   # 32
	.word 0x80010872, 0x000002FF   # 33: IADDI vi1, vi1, 1
	.word 0x8000033C, 0x000002FF   # 34
	.word 0x0B010001, 0x400002FF   # 35: ISW.x vi1, 1(vi0) (E bit)
	.word 0x8000033C, 0x000002FF   # 36
	.word 0x8000033C, 0x000002FF   # 37

	.equ MSCAL0, 0x14000000
	.equ MSCNT, 0x17000000
two_starts:
	.word MSCAL0, 0, 0, 0
	.word MSCAL0, 0, 0, 0
packed_aa:
	.word MSCAL0, MSCAL0, 0, 0
packed_abab:
	.word MSCAL0, MSCNT, MSCAL0, MSCNT
nine_four:                        # A 9 times, B 4 times
	.word MSCAL0, MSCNT, MSCAL0, MSCAL0
	.word MSCNT, MSCAL0, MSCAL0, MSCNT
	.word MSCAL0, MSCAL0, MSCNT, MSCAL0
	.word MSCAL0, 0, 0, 0
	.word 0, 0, 0, 0
