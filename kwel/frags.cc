/*
 * Stores the assembled bytes of each section as linked frags, grouped into one chain per
 * subsection. now_seg, now_subseg, frchain_now and frag_now say where output goes; while a chain
 * is open, frag_now is its last frag and the one that grows. Bytes are reserved at its end, and
 * anything whose size is not yet known closes it as a variable frag and opens the next. Switching
 * subsections saves the current frag in its chain and restores or creates the target's. The
 * absolute section has no chain, only abs_section_offset. At the end subsegs_finish closes every
 * chain.
 */
#include "kwel/frags.h"

#include <algorithm>
#include <cstring>

#include "kwel/config/obj_elf.h"
#include "kwel/config/tc_i386.h"
#include "kwel/expr.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/notes.h"
#include "kwel/symbols.h"
#include "kwel/write.h"
#include "support/objalloc.h"
#include "support/xmalloc.h"
#include "zel/zel.h"

zel_section* now_seg = nullptr;
int32_t now_subseg = 0;
frchain* frchain_now = nullptr;
frag* frag_now = nullptr;
frag zero_address_frag;
frag bss_address_frag;
uint32_t abs_section_offset = 0;
asm_symbol* mri_common_symbol = nullptr;

namespace {

// Room of an ordinary frag: a chunk of 4 KiB with its header.
constexpr uint32_t kFragRoom = 4096 - sizeof(frag);
// Stands in as frag_now while no chain is open, so that frag_now still points to a frag before the
// first section and in the absolute section.
frag dummy_frag;

// Blocks the frags of a chain are carved from: a new chain starts with a small block and
// each further block doubles, up to 64 KiB, so that a source of many small sections
// takes little memory per section. All blocks come from one arena.
constexpr uint32_t kFirstFragBlock = 512;
constexpr uint32_t kFragBlock = 64 * 1024;
// The first frag of a chain: a few instructions' room; frag_ensure_room opens larger ones.
constexpr uint32_t kFirstFragRoom = 256 - sizeof(frag);

objalloc* frag_arena() {
  static objalloc* arena = [] {
    objalloc* a = objalloc_create();
    if (!a) report_alloc_failure(sizeof(objalloc));
    return a;
  }();
  return arena;
}

// Bytes a frag of that room takes in its block (frag records stay 8-byte aligned).
size_t frag_footprint(uint32_t room) { return (sizeof(frag) + room + 7) & ~static_cast<size_t>(7); }

// That many bytes of the frag arena, 8-byte aligned.
uint8_t* frag_arena_block(size_t bytes) {
  // The 7 extra bytes leave room for rounding up: an address ending in 3 moves to the one ending
  // in 8.
  void* p = objalloc_alloc(frag_arena(), bytes + 7);
  if (!p) report_alloc_failure(bytes);
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 7) & ~static_cast<uintptr_t>(7));
}

// Carves the frag from the chain's current block. When it does not fit, a new block is taken and
// the rest of the old one is abandoned. A chain's first block is 512 bytes; a following frag that
// needs 4096 raises block_size to 1024, but the block taken is 4096, the larger of the two.
frag* new_frag(frchain* chain, uint32_t room) {
  size_t need = frag_footprint(room);
  if (need > chain->free_left) {
    chain->block_size = chain->block_size ? std::min<uint32_t>(2 * chain->block_size, kFragBlock) : kFirstFragBlock;
    size_t block = std::max<size_t>(need, chain->block_size);
    chain->free_at = frag_arena_block(block);
    chain->free_left = static_cast<uint32_t>(block);
  }
  void* p = chain->free_at;
  chain->free_at += need;
  chain->free_left -= static_cast<uint32_t>(need);
  frag* f = new (p) frag();
  f->room = room;
  f->type = frag_none;
  input_where(&f->file, &f->line);
  return f;
}

// Gives the block back what the current frag, now closed, does not use of its room:
// its fixed part, the variable part's bytes included, stays.
void trim_frag_now() {
  frchain* chain = frchain_now;
  uint8_t* start = reinterpret_cast<uint8_t*>(frag_now);
  // Space can be returned only if this frag was the last one carved, which shows in its end
  // meeting free_at. Otherwise the bytes after it belong to something else.
  if (start + frag_footprint(frag_now->room) != chain->free_at) return;
  size_t keep = frag_footprint(frag_now->fixed_size);
  chain->free_left += static_cast<uint32_t>(chain->free_at - (start + keep));
  chain->free_at = start + keep;
  // The room must shrink with the returned space, or later writes to this frag could run into the
  // next one.
  frag_now->room = frag_now->fixed_size;
}

// Starts a new frag of at least `room` bytes after the current one.
void open_frag(uint32_t room) {
  frag* f = new_frag(frchain_now, room);
  frag_now->next = f;
  frchain_now->last = f;
  frag_now = f;
}

// Reports the error, then repairs the state so that the caller can go on and reserve bytes.
// Switching to the text section also clears mri_common_symbol, so one call does not report both
// errors.
void allocation_check() {
  if (now_seg == &zel_abs_section) {
    report_error("attempt to allocate data in absolute section");
    subsection_switch(text_section, 0);
  }
  if (mri_common_symbol) {
    report_error("attempt to allocate data in common section");
    mri_common_symbol = nullptr;
  }
}

}  // namespace

void frags_init() {
  zero_address_frag.type = frag_fill;
  bss_address_frag.type = frag_fill;
  frag_now = &dummy_frag;
}

// Leaves no chain open, which makes the next subsection_switch enter its target even if section
// and subsection are unchanged.
void subsegs_start() {
  frchain_now = nullptr;
  frag_now = &dummy_frag;
}

// Closes the current frag, whose type must already be set, and opens an ordinary one. On entry
// fixed_size still includes the var_max bytes of the variable part.
void frag_new(uint32_t var_max) {
  kwel_assert(frchain_now && frchain_now->last == frag_now);
  kwel_assert(frag_now->type != frag_none);
  // Trimming comes before the subtraction: it keeps fixed_size bytes, and the variable part must
  // be among them.
  trim_frag_now();
  frag_now->fixed_size -= var_max;
  open_frag(kFragRoom);
}

// Inserts one alignment unit of fill after an alignment frag, whose offset holds the log2. With
// offset 4 the unit is 16: a 4-byte pattern is repeated 4 times, while a 3-byte one does not
// divide 16, so its first byte is repeated 16 times. Because align must have a successor, the
// chain's last pointer stays right.
frag* frag_insert_alignment_unit(frag* align) {
  kwel_assert(align->next);
  const uint32_t unit = 1u << align->offset;
  uint32_t pattern = align->variable_size ? align->variable_size : 1;
  int32_t repeat = static_cast<int32_t>(unit / pattern);
  if (unit % pattern) pattern = 1, repeat = static_cast<int32_t>(unit);
  frag* f = new (frag_arena_block(frag_footprint(pattern))) frag(*align);
  f->room = pattern;
  f->type = frag_fill;
  f->fixed_size = 0;
  f->variable_size = pattern;
  f->offset = repeat;
  f->subtype = 0;
  f->symbol = nullptr;
  f->opcode = nullptr;
  memcpy(f->literal(), align->literal() + align->fixed_size, pattern);
  f->next = align->next;
  align->next = f;
  return f;
}

// With no repeats and no variable part, the frag's size is exactly its fixed_size.
void frag_make_fill(frag* f) {
  f->type = frag_fill;
  f->offset = 0;
  f->variable_size = 0;
}

// Bytes reserved together must be contiguous, so a frag that is too short is closed and a new one
// opened. Requests below 64 KiB get double their size, larger ones 64 KiB extra, and the result is
// at least kFragRoom: 100 bytes open an ordinary frag, 3000 bytes one with room for 6000.
void frag_ensure_room(uint32_t n) {
  if (frag_now->room - frag_now->fixed_size >= n) return;
  frag_make_fill(frag_now);
  trim_frag_now();
  uint32_t room = n < 65536 ? 2 * n : n + 65536;
  kwel_assert(frchain_now && frchain_now->last == frag_now);
  open_frag(std::max(room, kFragRoom));
}

// The bytes are not initialized; the caller must write all n. On return frag_now is the frag that
// holds them, though it may differ from the one before the call.
uint8_t* frag_reserve(uint32_t n) {
  allocation_check();
  frag_ensure_room(n);
  uint8_t* p = frag_now->literal() + frag_now->fixed_size;
  frag_now->fixed_size += n;
  return p;
}

void frag_append_byte(uint8_t b) {
  allocation_check();
  if (frag_now->room - frag_now->fixed_size <= 1) {
    frag_make_fill(frag_now);
    frag_new(0);
  }
  frag_now->literal()[frag_now->fixed_size++] = b;
}

// Ends the current frag with a variable part: max bytes are reserved and var is its initial size.
// With 10 fixed bytes and max 6, fixed_size is 16 while frag_new trims and then 10 again, with the
// variable bytes right behind. The returned pointer is into the closed frag, not the new frag_now.
uint8_t* frag_close_variable(frag_type type, uint32_t max, uint32_t var, uint32_t subtype, asm_symbol* symbol,
                             int32_t offset, uint8_t* opcode) {
  frag_ensure_room(max);
  uint8_t* p = frag_now->literal() + frag_now->fixed_size;
  frag_now->fixed_size += max;
  frag_now->variable_size = var;
  frag_now->type = type;
  frag_now->subtype = subtype;
  frag_now->symbol = symbol;
  frag_now->offset = offset;
  frag_now->opcode = opcode;
  input_where(&frag_now->file, &frag_now->line);
  frag_new(max);
  return p;
}

// A max of 0 means no limit. In the absolute section only the offset moves: 13 aligned to 8
// becomes 16, but with max 2 it stays 13, as 3 bytes would be skipped. Elsewhere the frag carries
// log2 in offset and max in subtype.
void frag_align_fill(int log2, int fill, uint32_t max) {
  if (now_seg == &zel_abs_section) {
    uint32_t mask = (1u << log2) - 1;
    uint32_t aligned = (abs_section_offset + mask) & ~mask;
    if (max == 0 || aligned - abs_section_offset <= max) abs_section_offset = aligned;
    return;
  }
  uint8_t* p = frag_close_variable(frag_align, 1, 1, max, nullptr, log2, nullptr);
  *p = static_cast<uint8_t>(fill);
}

void frag_align_with_pattern(int log2, const uint8_t* pattern, uint32_t length, uint32_t max) {
  uint8_t* p = frag_close_variable(frag_align, length, length, max, nullptr, log2, nullptr);
  memcpy(p, pattern, length);
}

void frag_align_nops(int log2, uint32_t max) {
  frag_now->code16 = tc_code16();
  uint8_t* p = frag_close_variable(frag_align_code, 31, 1, max, nullptr, log2, nullptr);
  *p = 0x90;
}

// Outside the absolute section this counts from the start of the current frag, not of the section.
uint32_t frag_current_offset() {
  if (now_seg == &zel_abs_section) return abs_section_offset;
  return frag_now->fixed_size;
}

// A fill frag is its fixed part plus offset copies of the variable part: 8 fixed bytes and 3
// copies of 4 make 20.
static uint32_t fill_size(const frag* f) {
  return f->fixed_size + static_cast<uint32_t>(f->offset) * f->variable_size;
}

// Succeeds only when every frag from the earlier one up to the later is a fill frag, as other
// types may still change size. On failure *offset is not written.
bool frag_distance_known(const frag* f1, const frag* f2, int32_t* offset) {
  if (f1 == f2) {
    *offset = 0;
    return true;
  }
  // f2 reached from f1, then f1 from f2, through fill frags only.
  for (int pass = 0; pass < 2; ++pass) {
    const frag* from = pass ? f2 : f1;
    const frag* to = pass ? f1 : f2;
    int32_t distance = 0;
    for (const frag* f = from; f && f->type == frag_fill; f = f->next) {
      // The current frag can still grow, so its size must not enter a distance. It may still be
      // the end point, since only its start matters then.
      if (f == frag_now) break;
      distance += static_cast<int32_t>(fill_size(f));
      if (f->next == to) {
        // The offset is the position of frag2 minus that of frag1.
        *offset = pass ? -distance : distance;
        return true;
      }
    }
  }
  return false;
}

// Null while the section has no record yet; ensure_info creates it.
section_info* seg_info(zel_section* s) { return static_cast<section_info*>(s->user_data); }

static section_info* ensure_info(zel_section* s) {
  if (!s->user_data) {
    section_info* info = notes_new<section_info>();
    info->section = s;
    s->user_data = info;
    s->output_section = s;
  }
  return seg_info(s);
}

zel_section* section_lookup_or_create(const char* name, bool force_new) {
  zel_section* s;
  // The current section wins over a lookup by name, so when several sections share a name,
  // repeating it stays in the one already open.
  if (!force_new && now_seg && now_seg->name && strcmp(now_seg->name, name) == 0) s = now_seg;
  else if (force_new) s = zel_make_section_anyway(stdoutput, name);
  else s = zel_make_section_old_way(stdoutput, name);
  if (!s) report_fatal("can't create section %s: %s", name, zel_errmsg(zel_get_error()));
  ensure_info(s);
  return s;
}

// Does not touch frchain_now or frag_now; a caller that goes on to emit bytes must set them to
// match, as subseg_set_rest does.
void subsection_change(zel_section* section, int32_t subsection) {
  now_seg = section;
  now_subseg = subsection;
  if (section != &zel_abs_section) ensure_info(section);
}

// Saves the open frag in its chain, then finds the target chain or inserts it. Chains are sorted
// by subsection number: entering 1 when 0 and 2 exist links it between them.
static void subseg_set_rest(zel_section* section, int32_t subsection) {
  if (frchain_now) {
    kwel_assert(frchain_now->last == frag_now);
    frchain_now->current = frag_now;
  }
  subsection_change(section, subsection);
  if (section == &zel_abs_section) {
    frchain_now = nullptr;
    frag_now = &dummy_frag;
    return;
  }
  section_info* info = seg_info(section);
  frchain** link = &info->chains;
  while (*link && (*link)->subsection < subsection) link = &(*link)->next;
  frchain* c = *link;
  if (!c || c->subsection != subsection) {
    c = notes_new<frchain>();
    c->subsection = subsection;
    c->next = *link;
    *link = c;
    frag* f = new_frag(c, kFirstFragRoom);
    f->type = frag_none;
    c->root = c->last = c->current = f;
  }
  frchain_now = c;
  frag_now = c->current;
  kwel_assert(frag_now == c->last);
}

zel_section* subsection_enter(const char* name, int32_t subsection) {
  zel_section* s = section_lookup_or_create(name, false);
  subseg_set_rest(s, subsection);
  return s;
}

zel_section* subsection_enter_new(const char* name, int32_t subsection) {
  zel_section* s = section_lookup_or_create(name, true);
  subseg_set_rest(s, subsection);
  return s;
}

// A switch to the place already current is skipped if a chain is open, but any call ends an MRI
// common block.
void subsection_switch(zel_section* section, int32_t subsection) {
  if (section != now_seg || subsection != now_subseg || (section != &zel_abs_section && !frchain_now))
    subseg_set_rest(section, subsection);
  mri_common_symbol = nullptr;
}

// Makes the symbol once and caches it in the section's record. An existing symbol of the same name
// is adopted if it is undefined, so earlier references to it now mean the section, or if it is
// already defined in this section. One defined elsewhere is left alone and a new symbol is made.
asm_symbol* section_symbol(zel_section* section) {
  section_info* info = ensure_info(section);
  if (info->symbol) return info->symbol;
  asm_symbol* s;
  if (symbol_table_frozen()) {
    s = symbol_create(section->name, section, 0, &zero_address_frag);
  } else {
    s = symbol_lookup(section->name);
    if (!s || (symbol_is_defined(s) && symbol_section_of(s) != section)) {
      s = symbol_new(section->name, section, 0, &zero_address_frag);
    } else if (!symbol_is_defined(s)) {
      S_SET_SEGMENT(s, section);
      s->sy_frag = &zero_address_frag;
    }
  }
  symbol_make_nonglobal(s);
  if (section->owner == stdoutput && section->symbol) {
    s->bsym = section->symbol;
  } else {
    s->bsym->flags |= SYM_SECTION_SYM;
  }
  info->symbol = s;
  return s;
}

bool section_is_code(const zel_section* s) { return (s->flags & SEC_CODE) != 0; }

// Looks at fixed parts only; a frag with nothing but a variable part does not count.
bool section_has_contents(zel_section* s) {
  section_info* info = seg_info(s);
  if (!info) return false;
  for (frchain* c = info->chains; c; c = c->next)
    for (frag* f = c->root; f; f = f->next)
      if (f->fixed_size) return true;
  return false;
}

// The alignment only ever rises, so the strictest request wins.
void section_note_alignment(zel_section* section, int log2) {
  if (section == &zel_abs_section) return;
  if (static_cast<uint32_t>(log2) > section->alignment_power) section->alignment_power = static_cast<uint32_t>(log2);
}

void subsegs_finish() {
  for (zel_section* s = stdoutput->sections; s; s = s->next) {
    section_info* info = seg_info(s);
    if (!info) continue;
    for (frchain* c = info->chains; c; c = c->next) {
      subsection_switch(s, c->subsection);
      int alignment = 0;
      // Pads each chain of a mergeable section to its entry size, so that the next chain starts on
      // an entry boundary: size 4 gives a log2 of 2, size 1 needs no padding. The entry_size test
      // also keeps 0 away from __builtin_ctz, which is undefined for it.
      if (error_count() == 0 && (s->flags & SEC_MERGE) && s->entry_size) alignment = __builtin_ctz(s->entry_size);
      if (alignment) {
        if (section_is_code(s)) frag_align_nops(alignment, 0);
        else frag_align_fill(alignment, 0, 0);
      }
      // The switch above made this chain current, so frag_now is its last frag, or the new one
      // that the alignment opened, and it still needs a final type.
      frag_make_fill(frag_now);
      kwel_assert(frag_now == c->last);
    }
  }
}

void print_frag_chains(FILE* stream) {
  fprintf(stream, "frag chains:\n");
  for (zel_section* s = stdoutput->sections; s; s = s->next) {
    section_info* info = seg_info(s);
    if (!info || !s->name || s->name[0] == '*') continue;
    for (frchain* c = info->chains; c; c = c->next) {
      int frags = 0;
      for (frag* f = c->root; f; f = f->next) {
        ++frags;
        if (f == c->last) break;
      }
      fprintf(stream, "\n\t%p %-10s\t%10d frags\n", static_cast<void*>(c), s->name, frags);
    }
  }
}
