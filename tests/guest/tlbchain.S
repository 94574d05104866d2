# A chain of taken branches in delay slots through 1.4 GB of TLB-mapped
# memory: 46 entries of two 16 MB pages each map virtual 0x20000000 on
# onto one physical 16 MB block full of "beq $0, $0, 0", so the chain runs
# 380 million branches long before it reaches unmapped space.
	.include "guest.inc"

	.equ BLOCK, 0xA1000000          # physical 0x01000000, uncached
	.equ BEQ_ZERO, 0x10000000
	.equ CHAIN_START, 0x20000000

	.text
	.globl main
main:
	li $t0, BEQ_ZERO
	dsll32 $t1, $t0, 0
	or $t0, $t0, $t1
	pcpyld $t0, $t0, $t0            # four branch words
	li $t1, BLOCK
	li $t2, 0x100000                # 16 MB in quadwords
1:	sq $t0, 0($t1)
	addiu $t2, $t2, -1
	bne $t2, $zero, 1b
	addiu $t1, $t1, 16

	li $t0, 0x01FFE000              # 16 MB pages
	mtc0 $t0, $5
	li $t0, (0x1000 << 6) | 0x17    # PFN of 0x01000000: uncached, dirty, valid, global
	mtc0 $t0, $2
	mtc0 $t0, $3
	li $t1, 2                       # entries 2-47
	li $t2, CHAIN_START
	li $t3, 48
2:	mtc0 $t1, $0
	mtc0 $t2, $10
	sync.p
	tlbwi
	sync.p
	li $at, 0x02000000
	addu $t2, $t2, $at
	addiu $t1, $t1, 1
	bne $t1, $t3, 2b
	nop

	li $t0, CHAIN_START
	jr $t0
	nop
