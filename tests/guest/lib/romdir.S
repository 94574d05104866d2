# ROM directory: RESET (the code from offset 0), ROMDIR (these records),
# ROMVER, then the empty terminator. Each record is a 10-byte name, a
# 2-byte extended-info size and a 4-byte data size; an entry's data lies at
# the sum of the sizes before it, each rounded up to 16.
	.section .romdir, "a"
	.balign 16
	.macro romentry name, size
	.balign 16
9:	.ascii "\name"
	.space 10 - (. - 9b)
	.hword 0
	.word \size
	.endm

	romentry RESET, _reset_size
	romentry ROMDIR, _romdir_size
	romentry ROMVER, _romver_size
	.balign 16
	.space 16

	.section .romver, "a"
	.balign 16
	.ascii "0160EC20001027"
	.byte 10, 0
