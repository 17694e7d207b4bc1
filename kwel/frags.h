// Frags, sections and subsections: each section's contents are chains of frags (a fixed
// part known now, then a variable part that relaxation sizes), one chain per subsection.
// Frags live in blocks of one arena and never move.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

struct asm_symbol;
struct fixup;
struct zel_section;
struct objalloc;

enum frag_type : uint8_t {
  frag_none = 0,
  frag_fill = 1,
  frag_align = 2,
  frag_align_code = 3,
  frag_align_test = 4,
  frag_org = 5,
  frag_machine_dependent = 7,
  frag_space = 8,
  frag_leb128 = 9,
  frag_cfa = 10,
  frag_dwarf2dbg = 11,
};

struct frag {
  uint32_t address;
  uint32_t last_address;
  uint32_t fixed_size;  // while the frag is filled: the bytes written so far
  uint32_t variable_size;
  int32_t offset;
  asm_symbol* symbol;
  uint8_t* opcode;
  frag* next;
  const char* file;
  unsigned line;
  void* listing_line;
  bool relax_marker;
  bool code16;  // alignment padding in 16-bit code takes the 16-bit NOP patterns
  frag_type type;
  uint32_t subtype;
  uint32_t room;   // bytes allocated after the header
  uint8_t* literal() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(std::is_trivially_destructible_v<frag>);

struct frchain {
  frag* root;
  frag* last;
  frchain* next;
  int32_t subsection;
  fixup* fix_root;
  fixup* fix_tail;
  // The chain's frags are carved one after another out of blocks of the frag arena; the
  // newest frag ends where the free part of the current block starts, so a closed frag
  // can give back the room it did not use. Blocks grow as the chain does.
  uint8_t* free_at;
  uint32_t free_left;
  uint32_t block_size;
  frag* current;
  void* cfi_data;
};

enum : uint32_t { SECINFO_STABS = 1, SECINFO_BSS = 2 };

struct section_info {
  frchain* chains;
  uint32_t flags;
  fixup* fix_root;
  fixup* fix_tail;
  zel_section* section;
  asm_symbol* symbol;
  uint32_t stab_string_size;
};

extern zel_section* now_seg;
extern int32_t now_subseg;
extern frchain* frchain_now;
extern frag* frag_now;
extern frag zero_address_frag;
extern frag bss_address_frag;
extern uint32_t abs_section_offset;
// The symbol of the MRI `.common` area being filled: `.ds` and its kin grow its size and
// labels stand for offsets in it, until the next section switch or an attempt to put
// data there.
extern asm_symbol* mri_common_symbol;

void frags_init();
void subsegs_start();

uint8_t* frag_reserve(uint32_t n);
void frag_append_byte(uint8_t b);
uint8_t* frag_close_variable(frag_type type, uint32_t max, uint32_t var, uint32_t subtype, asm_symbol* symbol,
                             int32_t offset, uint8_t* opcode);
void frag_new(uint32_t var_max);
void frag_ensure_room(uint32_t n);
void frag_make_fill(frag* f);
// Puts a fill frag of one whole alignment unit of the alignment frag's pattern after it
// (a pattern that does not divide the unit gives that many single bytes of its first);
// relaxation uses it to end sizes that flip between two layouts.
frag* frag_insert_alignment_unit(frag* align);
void frag_align_fill(int log2, int fill, uint32_t max);
void frag_align_with_pattern(int log2, const uint8_t* pattern, uint32_t length, uint32_t max);
void frag_align_nops(int log2, uint32_t max);
uint32_t frag_current_offset();
// Whether the distance between two frags is known before relaxation (only fill frags
// between them): offset receives the position of f2 minus that of f1.
bool frag_distance_known(const frag* f1, const frag* f2, int32_t* offset);

section_info* seg_info(zel_section* s);
zel_section* subsection_enter(const char* name, int32_t subsection);
zel_section* subsection_enter_new(const char* name, int32_t subsection);
zel_section* section_lookup_or_create(const char* name, bool force_new);
void subsection_switch(zel_section* section, int32_t subsection);
void subsection_change(zel_section* section, int32_t subsection);
asm_symbol* section_symbol(zel_section* section);
bool section_is_code(const zel_section* s);
bool section_has_contents(zel_section* s);
void subsegs_finish();
void section_note_alignment(zel_section* section, int log2);
// The statistics of the frag chains: each chain of each section with its frag count.
void print_frag_chains(FILE* stream);
