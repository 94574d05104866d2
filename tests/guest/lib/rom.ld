/* Boot ROM image: code from the reset vector, then the ROM directory. */
OUTPUT_ARCH(mips)
ENTRY(_reset)
SECTIONS
{
  . = 0xBFC00000;
  _rom_start = .;
  .text : {
    KEEP(*(.text.reset))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.* .sdata .sdata.*)
    . = ALIGN(16);
  }
  _romdir = .;
  .romdir : { KEEP(*(.romdir)) }
  _romdir_end = .;
  .romver : { KEEP(*(.romver)) }
  _romver_end = .;
  /DISCARD/ : { *(.bss .bss.* .sbss .sbss.* .MIPS.* .reginfo .pdr .comment .note* .gnu.* .eh_frame*) }
}
_reset_size = _romdir - _rom_start;
_romdir_size = _romdir_end - _romdir;
_romver_size = _romver_end - _romdir_end;
