/* Layout of TOVRIN.EXE: a 32-byte MZ header, the code (CS, offsets from 0),
   then the data segment (DS = ES = SS, offsets from 0): 32 zero bytes, the
   place-offset template, read-only and initialised data, .bss, the heap and
   the stack at the top of a 64 KB segment. No relocations: the loader sets
   SS relative to the load segment and crt0 copies SS into DS and ES. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

kHeaderSize = 32;
kDataSegmentSize = 0x10000;
kStackTop = 0xFFF0;
kStackSize = 0x1000;

SECTIONS
{
  .text 0 : AT(kHeaderSize) {
    KEEP(*(.text.start))
    *(.text.unlikely .text.unlikely.*)
    *(.text .text.*)
  }
  kCodeParagraphs = (SIZEOF(.text) + 15) / 16;

  /* The template must be the first "$OFFSET$" of the file, with no '$' in
     the 23 bytes ahead of it: code bytes may hold '$', the padding cannot. */
  .data 0 : AT(kHeaderSize + kCodeParagraphs * 16) {
    LONG(0) LONG(0) LONG(0) LONG(0) LONG(0) LONG(0) LONG(0) LONG(0)
    __place_offset_start = .;
    KEEP(*(.data.placeoffset))
    __place_offset_end = .;
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    __fini_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*)))
    KEEP(*(.fini_array))
    __fini_array_end = .;
    . = ALIGN(16);
  }
  __data_end = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __heap_start = .;
  __stack_top = kStackTop;
  __stack_limit = kStackTop - kStackSize;

  kImageSize = kCodeParagraphs * 16 + SIZEOF(.data);
  kFileSize = kHeaderSize + kImageSize;

  /* The MZ header, written last so that every size above is known. The page
     count covers the load image only, so data appended to the file is never
     loaded. */
  .mzheader 0 : AT(0) {
    SHORT(0x5A4D)                                /* "MZ" */
    SHORT(kFileSize % 512)                       /* bytes in the last page */
    SHORT((kFileSize + 511) / 512)               /* pages */
    SHORT(0)                                     /* relocations */
    SHORT(kHeaderSize / 16)                      /* header paragraphs */
    SHORT((kDataSegmentSize - SIZEOF(.data)) / 16) /* minimum extra paragraphs */
    SHORT(0xFFFF)                                /* maximum extra paragraphs */
    SHORT(kCodeParagraphs)                       /* SS, relative to the load segment */
    SHORT(kStackTop)                             /* SP */
    SHORT(0)                                     /* checksum */
    SHORT(_start)                                /* IP */
    SHORT(0)                                     /* CS, relative to the load segment */
    SHORT(0x1C)                                  /* relocation table offset */
    SHORT(0)                                     /* overlay number */
    LONG(0)
  }

  /* Sections a static 16-bit program must not have: linked with
     --orphan-handling=error, anything unforeseen stops the build. */
  .got 0 : AT(0) { *(.got) *(.got.plt) *(.igot.plt) }
  .iplt 0 : AT(0) { *(.iplt) }
  .rel.dyn 0 : AT(0) { *(.rel.*) }

  .debug_info 0 : { *(.debug_info) }
  .debug_abbrev 0 : { *(.debug_abbrev) }
  .debug_aranges 0 : { *(.debug_aranges) }
  .debug_line 0 : { *(.debug_line) }
  .debug_line_str 0 : { *(.debug_line_str) }
  .debug_str 0 : { *(.debug_str) }
  .debug_loc 0 : { *(.debug_loc) }
  .debug_loclists 0 : { *(.debug_loclists) }
  .debug_ranges 0 : { *(.debug_ranges) }
  .debug_rnglists 0 : { *(.debug_rnglists) }
  .debug_frame 0 : { *(.debug_frame) }

  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*) *(.gnu.hash) *(.hash) *(.dynsym) *(.dynstr)
  }
}

ASSERT(SIZEOF(.text) <= 0x10000, "TOVRIN.EXE: code exceeds 64 KB")
ASSERT(SIZEOF(.got) == 0 && SIZEOF(.iplt) == 0 && SIZEOF(.rel.dyn) == 0, "TOVRIN.EXE: position-dependent code expected")
ASSERT(__heap_start + 0x8000 <= __stack_limit, "TOVRIN.EXE: no room for the 32 KB heap buffer in the data segment")
