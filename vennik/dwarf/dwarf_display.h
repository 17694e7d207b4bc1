// The DWARF section display shared by the dumper and the ELF displayer.
//
// The display prints the DWARF 2 and 3 debugging sections as readable text. It knows
// nothing of how a host program reads files: it reaches section bytes only through the
// table `dwarf_section_table`, whose rows the host fills on demand in its own
// `load_dwarf_section`, and through a few settings the host makes before each file.
//
// A host:
//   1. defines `load_dwarf_section` (below); it sets a row's start (bytes from malloc or
//      xmalloc, owned by the row), address and size;
//   2. before each file sets `dwarf_byte_get`, `dwarf_eh_addr_size`,
//      `dwarf_is_relocatable` and the `dwarf_flag_*` it wants;
//   3. for each section it wants shown, loads the row and calls the row's `display`
//      with the row and its own opaque file handle (handed back to `load_dwarf_section`
//      when a display needs another section);
//   4. after the file calls `free_dwarf_display_state`.
// Problems in the data are reported through `warn` and `error` on standard error and
// the display goes on; no read ever leaves a loaded section.
#pragma once

#include <cstddef>
#include <cstdint>

struct dwarf_section_slot;

// A row's display: (row, the host's open file) -> true when something was shown.
typedef bool (*dwarf_display_fn)(dwarf_section_slot* row, void* file);

struct dwarf_section_slot {
  const char* name;       // section name looked up by the host
  unsigned char* start;   // loaded bytes (malloc'd, owned by the row), null when not loaded
  uint64_t address;       // subtracted from offsets found in other sections (0 for ELF)
  uint64_t size;          // number of loaded bytes
  dwarf_display_fn display;
  unsigned relocate : 1;  // apply relocations when loading from a relocatable file
  unsigned eh_frame : 1;  // the row holds .eh_frame
};

// Rows of dwarf_section_table, in table order.
enum dwarf_section_row : unsigned {
  DWARF_ROW_ABBREV = 0,
  DWARF_ROW_ARANGES = 1,
  DWARF_ROW_FRAME = 2,
  DWARF_ROW_INFO = 3,
  DWARF_ROW_LINE = 4,
  DWARF_ROW_PUBNAMES = 5,
  DWARF_ROW_EH_FRAME = 6,
  DWARF_ROW_MACINFO = 7,
  DWARF_ROW_STR = 8,
  DWARF_ROW_LOC = 9,
  DWARF_ROW_PUBTYPES = 10,
  DWARF_ROW_RANGES = 11,
  DWARF_ROW_STATIC_FUNC = 12,
  DWARF_ROW_STATIC_VARS = 13,
  DWARF_ROW_TYPES = 14,
  DWARF_ROW_WEAKNAMES = 15,
  DWARF_ROW_COUNT = 16
};

extern dwarf_section_slot dwarf_section_table[DWARF_ROW_COUNT];

// ---- Supplied by the host program ----

// Loads a row: true at once when it is loaded; otherwise finds the section named by the
// row, sets address and size, reads its bytes into memory from malloc (relocated when
// the row's relocate flag is set and the file is relocatable) and answers true; false,
// with the row left unloaded, when there is no such section or it cannot be read.
bool load_dwarf_section(unsigned row, void* file);

// ---- Settings made by the host before each file ----

typedef uint64_t (*dwarf_byte_reader_fn)(const unsigned char* data, int size);
extern dwarf_byte_reader_fn dwarf_byte_get;  // dwarf_get_le_bytes or dwarf_get_be_bytes
extern int dwarf_eh_addr_size;               // target address size for encoded pointers
extern bool dwarf_is_relocatable;            // relocations not applied: pc-relative stays
// Program name that begins every warning and error; when null, the invocation name.
extern const char* dwarf_program_name;

// Option flags (0 or 1). The display reads only dwarf_flag_loc and dwarf_flag_ranges
// (collect per-unit information while showing .debug_info) and dwarf_flag_frames_interp
// (interpreted call-frame tables); the others tell the host which sections to show.
extern int dwarf_flag_info, dwarf_flag_abbrev, dwarf_flag_lines, dwarf_flag_pubnames,
    dwarf_flag_aranges, dwarf_flag_ranges, dwarf_flag_frames, dwarf_flag_frames_interp,
    dwarf_flag_macinfo, dwarf_flag_str, dwarf_flag_loc;

// ---- Supplied by the display ----

// The displays of the rows.
bool dwarf_show_abbrev(dwarf_section_slot* row, void* file);
bool dwarf_show_aranges(dwarf_section_slot* row, void* file);
bool dwarf_show_frames(dwarf_section_slot* row, void* file);
bool dwarf_show_info(dwarf_section_slot* row, void* file);
bool dwarf_show_lines(dwarf_section_slot* row, void* file);
bool dwarf_show_pubnames(dwarf_section_slot* row, void* file);
bool dwarf_show_macinfo(dwarf_section_slot* row, void* file);
bool dwarf_show_str(dwarf_section_slot* row, void* file);
bool dwarf_show_loc(dwarf_section_slot* row, void* file);
bool dwarf_show_ranges(dwarf_section_slot* row, void* file);
bool dwarf_show_unsupported(dwarf_section_slot* row, void* file);

// Frees a loaded row's bytes (with free) and clears start, address and size.
void free_dwarf_section(unsigned row);
// Frees the abbreviation list, every loaded row and the per-unit information.
void free_dwarf_display_state();

// The row whose name equals the given section name (a ".rez.linkonce.wi." section is
// looked up as ".debug_info"), or -1.
int dwarf_row_for_section(const char* section_name);

// Chooses the row names for a file of the given object-file flavour before its sections
// are looked up: Mach-O (flavour 19) files name their rows "LC_SEGMENT.__DWARFA.__debug_*"
// (.eh_frame keeps its name); a later file of another flavour gets the plain names back.
void dwarf_select_section_names(int flavour);

// "PROGRAM: Warning: " / "PROGRAM: Error: " and the formatted text on standard error,
// no newline added. Neither ends the program.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Unsigned values of 1, 2, 4 or 8 bytes; any other size is reported and aborts.
uint64_t dwarf_get_be_bytes(const unsigned char* data, int size);
uint64_t dwarf_get_le_bytes(const unsigned char* data, int size);

// Allocation of count * size bytes; null when the product does not fit in 32 bits.
// dwarf_array_malloc also answers null when memory runs out; the x forms end the
// program then, as the utilities' checked allocators do.
void* dwarf_array_malloc(size_t count, size_t size);
void* dwarf_array_xmalloc(size_t count, size_t size);
void* dwarf_array_xrealloc(void* old, size_t count, size_t size);

// Shared readers. Each takes the end of the data it may read: a value that would run
// past it reads as 0 (the length place then gets the bytes that were there).
// LEB128 as a 32-bit value (groups beyond bit 31 contribute nothing).
unsigned long dwarf_read_leb128(const unsigned char* data, const unsigned char* end,
                                unsigned* length, bool sign);
// dwarf_byte_get of 1, 2, 4 or 8 bytes, sign-extended from that size.
int64_t dwarf_read_signed(const unsigned char* data, const unsigned char* end, int size);
// Size of a DW_EH_PE encoded value.
int dwarf_pointer_encoding_size(int encoding);
// An encoded value of that size, sign-extended when the encoding has the signed bit.
uint64_t dwarf_read_encoded_pointer(const unsigned char* data, const unsigned char* end,
                                    int encoding);

// Per compilation unit of .debug_info, collected for the line, location-list and
// range-list displays.
struct dwarf_unit_info {
  unsigned pointer_size;
  unsigned long cu_offset;
  unsigned long base_address;
  unsigned long* loc_offsets;
  int* have_frame_base;
  unsigned num_loc_offsets;
  unsigned max_loc_offsets;
  unsigned long* range_lists;
  unsigned num_range_lists;
  unsigned max_range_lists;
};
extern dwarf_unit_info* dwarf_unit_infos;
extern unsigned dwarf_unit_count;

// Builds the per-unit information when it does not exist yet; the number of units.
unsigned dwarf_load_unit_info(void* file);

// " N byte block: " and each byte; the position after the block.
const unsigned char* dwarf_show_block(const unsigned char* data, unsigned long length);
// Prints a location expression of `length` bytes; true when it used DW_OP_fbreg.
bool dwarf_print_location_ops(const unsigned char* data, unsigned pointer_size,
                              unsigned long length, unsigned long cu_offset);

// Resets the line-number state machine of the .debug_line display.
void dwarf_reset_line_state(int default_is_stmt);

const char* dwarf_tag_text(unsigned long tag);
const char* dwarf_attribute_text(unsigned long attribute);
const char* dwarf_form_text(unsigned long form);
