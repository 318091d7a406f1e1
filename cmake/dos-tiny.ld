/* Lays out a DOS program in the tiny model: code, data, uninitialised data
 * and stack in one 64 KB segment whose first 256 bytes are the PSP, the
 * code starting at offset 0x100 as in a .COM file.
 *
 * The file is an MZ .EXE: a 32-byte header with no relocations over that
 * image.  DOS loads an .EXE image 0x100 bytes after the PSP, just where a
 * .COM goes, and the header's CS and SS of -0x10 paragraphs (relative to
 * the image) make both the PSP's segment: the program starts at
 * PSP:0100 with its stack at PSP:FFFE exactly as a .COM would.  The header
 * asks DOS for the rest of the 64 KB segment, so a machine without it
 * refuses to start the program instead of running it short of memory.
 */
OUTPUT_FORMAT(binary)
ENTRY(_start)

dos_psp = 0;
dos_stack_size = 0x1000;

SECTIONS
{
  . = 0x100 - 0x20;
  .header : {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT((dos_image_end - 0xE0) % 512)             /* bytes in the last page */
    SHORT((dos_image_end - 0xE0 + 511) / 512)       /* pages of 512 bytes */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT((0x10000 - dos_image_end + 15) / 16)      /* paragraphs needed after it */
    SHORT(0xFFFF)                                   /* paragraphs wanted */
    SHORT(0xFFF0)                                   /* SS, relative */
    SHORT(0xFFFE)                                   /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(0x100)                                    /* IP */
    SHORT(0xFFF0)                                   /* CS, relative */
    SHORT(0x1C)                                     /* relocation table */
    SHORT(0)                                        /* overlay */
    LONG(0)
  }
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  dos_image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*)
  }
}

ASSERT(SIZEOF(.init_array) == 0, "no static constructors: nothing runs them")
ASSERT(__bss_end + dos_stack_size <= 0xFFFE, "code, data and stack exceed 64 KB")
