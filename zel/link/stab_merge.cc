// Merging the ".stab" sections of a link: one shared string table without duplicates,
// one copy of each header file's stabs (later identical copies become an "excluded
// include" entry), and no stabs for functions and variables whose code was discarded.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zel/libzel/libzel.h"
#include "zel/link/stab_merge.h"
#include "zel/zel.h"

namespace {

// Each pair of stab sections is read once, and every entry gets either an index into the shared
// string table or the mark REMOVED. That per-section array drives everything later: dropping
// entries for discarded code, compacting the contents at output, and mapping old offsets to new
// ones. Sections must be merged first, then pruned, then written, and the strings come last,
// because the kept header records the final size of the string table and writing the strings frees
// it. Offsets held between the steps refer to the original, uncompacted contents.
constexpr zel_size_type STABSIZE = 12;
// Byte positions within a 12-byte entry: a 4-byte string index, a type byte, a 2-byte description
// and a 4-byte value.
constexpr unsigned STRDXOFF = 0, TYPEOFF = 4, DESCOFF = 6, VALOFF = 8;
constexpr uint8_t N_UNDF = 0, N_FUN = 0x24, N_STSYM = 0x26, N_LCSYM = 0x28, N_BINCL = 0x82,
                  N_EINCL = 0xa2, N_EXCL = 0xc2;
// As a string index this value marks a dropped entry, while 0 means not yet visited. The string
// table's failure result is tested against the same value.
constexpr zel_size_type REMOVED = 0xffffffffu;

// A rewrite waiting for an include's opening entry. It is noted during merging and carried out by
// _zel_edit_section_stabs, with offset counted in the original contents.
struct stab_excl_list {
  stab_excl_list* next;
  zel_size_type offset;
  zel_vma val;
  int type;
};

// One distinct body seen for a header name. The sum and length are compared first as a cheap
// filter and the characters settle it; num_chars, not a terminator, bounds symb.
struct stab_link_includes_totals {
  stab_link_includes_totals* next;
  zel_vma sum_chars;
  zel_size_type num_chars;
  char* symb;
};

// One header name with the different bodies it has had. root must stay first, as pointers to the
// two types are cast into each other.
struct stab_link_includes_entry {
  zel_hash_entry root;
  stab_link_includes_totals* totals;
};

// What is remembered of one section between the steps, with one slot for each original entry.
// cumulative_skips stays null until some entry is removed.
struct stab_section_info {
  stab_excl_list* excls;
  zel_size_type* cumulative_skips;
  zel_size_type* stridxs;
  zel_size_type count;
};

zel_hash_entry* stab_link_includes_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                           const char* string) {
  // The hash table may pass in storage already made; if not, room for the larger derived entry is
  // taken before the base part is set up.
  if (!entry) {
    entry = static_cast<zel_hash_entry*>(
        zel_hash_allocate(table, sizeof(stab_link_includes_entry)));
    if (!entry) return nullptr;
  }
  entry = zel_hash_newfunc(entry, table, string);
  if (entry) reinterpret_cast<stab_link_includes_entry*>(entry)->totals = nullptr;
  return entry;
}

bool read_section(zel* file, zel_section* sec, std::vector<uint8_t>& out) {
  // A damaged header may claim more than the file holds (with contents or without, as
  // stabs have no use for a section of zeros): refuse it before allocating.
  if (!(sec->flags & SEC_IN_MEMORY) && !_zel_size_fits_file(file, sec->size))
    return false;
  out.resize(sec->size);
  return sec->size == 0 || zel_get_section_contents(file, sec, out.data(), 0, sec->size);
}

// Records for each entry how many bytes were removed before it. With entries 1 and 3 of five
// removed, the array is 0, 0, 12, 12, 24. A later call reuses the array and fills it afresh.
bool build_skips(zel* file, stab_section_info* si) {
  if (!si->cumulative_skips) {
    si->cumulative_skips =
        static_cast<zel_size_type*>(zel_alloc(file, (si->count ? si->count : 1) * sizeof(zel_size_type)));
    if (!si->cumulative_skips) return false;
  }
  zel_size_type offset = 0;
  for (zel_size_type i = 0; i < si->count; ++i) {
    si->cumulative_skips[i] = offset;
    if (si->stridxs[i] == REMOVED) offset += STABSIZE;
  }
  if (offset == 0) zel_assert(__FILE__, __LINE__);
  return true;
}

}  // namespace

bool _zel_link_section_stabs(zel* file, stab_info* sinfo, zel_section* stabsec,
                             zel_section* stabstrsec, void** psecinfo,
                             zel_size_type* pstring_offset) {
  // An unsuitable section is not an error: true is returned with *psecinfo unset, and a null there
  // makes the writer copy the contents unchanged.
  if (stabsec->size == 0 || stabstrsec->size == 0 || stabsec->size % STABSIZE != 0 ||
      (stabstrsec->flags & SEC_RELOC) != 0 || zel_is_abs_section(stabsec->output_section) ||
      zel_is_abs_section(stabstrsec->output_section))
    return true;

  bool first = false;
  // The missing string section marks the first call of the link, which creates the tables shared
  // by later calls.
  if (sinfo->stabstr == nullptr) {
    first = true;
    sinfo->strings = _zel_stringtab_init();
    if (!sinfo->strings) return false;
    _zel_stringtab_add(sinfo->strings, "", true, true);
    if (!zel_hash_table_init(&sinfo->includes, stab_link_includes_newfunc,
                             sizeof(stab_link_includes_entry)))
      return false;
    sinfo->stabstr = zel_make_section_anyway_with_flags(
        file, ".stabstr", SEC_HAS_CONTENTS | SEC_READONLY | SEC_DEBUGGING | SEC_LINKER_CREATED);
    if (!sinfo->stabstr) return false;
  }

  zel_size_type count = stabsec->size / STABSIZE;
  auto* si = static_cast<stab_section_info*>(zel_zalloc(file, sizeof(stab_section_info)));
  if (!si) return false;
  // Zeroed memory matters, since a nonzero slot tells the main loop that an entry was already
  // dealt with.
  si->stridxs = static_cast<zel_size_type*>(zel_zalloc(file, count * sizeof(zel_size_type)));
  if (!si->stridxs) return false;
  si->count = count;
  *psecinfo = si;
  // The later steps need the original length to read and walk the contents after size has shrunk.
  stabsec->prior_size = stabsec->size;

  std::vector<uint8_t> stabbuf, stabstrbuf;
  if (!read_section(file, stabsec, stabbuf) || !read_section(file, stabstrsec, stabstrbuf))
    return false;

  zel_size_type stroff = 0;
  // String indices are relative to their unit, so the base moves on at each unit header by that
  // header's value field. With string sizes 0x40 and 0x30 the bases are 0 and 0x40, and 0x70 is
  // carried in *pstring_offset to the next section.
  zel_size_type next_stroff = pstring_offset ? *pstring_offset : 0;
  zel_size_type skip = 0;
  // Only the very first unit header of the whole link stays.
  bool header_kept = !first;
  const uint8_t* stabs = stabbuf.data();
  const uint8_t* end = stabs + stabbuf.size();
  auto string_at = [&](const uint8_t* sym, const char** out) {
    zel_size_type strx = zel_get_32(file, sym + STRDXOFF);
    // The sum is made in 64 bits so that a large index cannot wrap back into the buffer; the
    // search for a zero byte ensures that the string ends inside it.
    uint64_t pos = static_cast<uint64_t>(stroff) + strx;
    if (pos >= stabstrbuf.size() ||
        std::memchr(stabstrbuf.data() + pos, 0, stabstrbuf.size() - pos) == nullptr)
      return false;
    *out = reinterpret_cast<const char*>(stabstrbuf.data() + pos);
    return true;
  };

  for (const uint8_t* sym = stabs; sym < end; sym += STABSIZE) {
    zel_size_type i = static_cast<zel_size_type>(sym - stabs) / STABSIZE;
    // An entry removed earlier as part of a repeated include is passed over, and its string does
    // not enter the shared table.
    if (si->stridxs[i] != 0) continue;
    uint8_t type = sym[TYPEOFF];
    if (type == N_UNDF) {
      stroff = next_stroff;
      next_stroff += zel_get_32(file, sym + VALOFF);
      if (pstring_offset) *pstring_offset = next_stroff;
      // After merging there is a single string table, so one header is enough. Even a dropped
      // header must first move the string base, as done above.
      if (header_kept) {
        si->stridxs[i] = REMOVED;
        ++skip;
        continue;
      }
      header_kept = true;
    }
    const char* string;
    if (!string_at(sym, &string)) {
      _zel_error_handler("%B(%A+0x%lx): Stabs entry has invalid string index.", file, stabsec,
                         static_cast<unsigned long>(sym - stabs));
      zel_set_error(zel_error_bad_value);
      return false;
    }
    si->stridxs[i] = _zel_stringtab_add(sinfo->strings, string, true, true);
    if (si->stridxs[i] == REMOVED) return false;

    if (type != N_BINCL) continue;
    // The header's fingerprint: the characters of its own entries, without the file
    // numbers that follow an opening parenthesis in type references.
    std::string chars;
    zel_vma sum = 0;
    int nest = 0;
    for (const uint8_t* incl = sym + STABSIZE; incl < end; incl += STABSIZE) {
      uint8_t t = incl[TYPEOFF];
      // A unit header means the include was never closed, so its body ends with the unit.
      if (t == N_UNDF) break;
      if (t == N_EXCL) continue;
      if (t == N_EINCL) {
        if (nest == 0) break;
        --nest;
        continue;
      }
      if (t == N_BINCL) {
        ++nest;
        continue;
      }
      // Entries of nested includes do not count, because each nested header is compared by itself
      // when the main loop reaches it.
      if (nest != 0) continue;
      const char* s;
      if (!string_at(incl, &s)) continue;
      for (; *s; ++s) {
        chars += *s;
        // Going through signed char makes the sum equal on hosts where plain char is unsigned; the
        // sum is written to the output. A byte 0xe9 adds -23.
        sum += static_cast<zel_vma>(static_cast<int>(static_cast<signed char>(*s)));
        // The number may differ between units for the same header. "foo:(12,3)" is taken as
        // "foo:(,3)", so two copies can still match.
        if (*s == '(') {
          while (s[1] >= '0' && s[1] <= '9') ++s;
        }
      }
    }
    auto* incl_entry = reinterpret_cast<stab_link_includes_entry*>(
        zel_hash_lookup(&sinfo->includes, string, true, true));
    if (!incl_entry) return false;
    stab_link_includes_totals* t;
    for (t = incl_entry->totals; t; t = t->next)
      if (t->sum_chars == sum && t->num_chars == chars.size() &&
          std::memcmp(t->symb, chars.data(), chars.size()) == 0)
        break;
    // A rewrite is noted for the first copy as well as for repeats, as both need the sum in their
    // value field; a reader pairs the excluded entry with the kept one by name and value.
    auto* ne = static_cast<stab_excl_list*>(zel_alloc(file, sizeof(stab_excl_list)));
    if (!ne) return false;
    ne->offset = static_cast<zel_size_type>(sym - stabs);
    ne->val = sum;
    ne->type = t ? N_EXCL : N_BINCL;
    ne->next = si->excls;
    si->excls = ne;
    // The body is new, so its text is copied into memory of the hash table, which outlives this
    // loop, and the entries stay in place.
    if (!t) {
      t = static_cast<stab_link_includes_totals*>(
          zel_hash_allocate(&sinfo->includes, sizeof(stab_link_includes_totals)));
      char* copy = static_cast<char*>(
          zel_hash_allocate(&sinfo->includes, static_cast<unsigned>(chars.size() + 1)));
      if (!t || !copy) return false;
      std::memcpy(copy, chars.data(), chars.size());
      t->symb = copy;
      t->sum_chars = sum;
      t->num_chars = static_cast<zel_size_type>(chars.size());
      t->next = incl_entry->totals;
      incl_entry->totals = t;
      continue;
    }
    // An identical copy: drop the header's own entries, keeping nested includes.
    nest = 0;
    // The opening entry stays and later turns into the excluded one. For open, a, open, b, close,
    // c, close, the entries a, c and the last close are removed; the inner include is judged in
    // its own turn.
    for (const uint8_t* incl = sym + STABSIZE; incl < end; incl += STABSIZE) {
      uint8_t tt = incl[TYPEOFF];
      zel_size_type j = static_cast<zel_size_type>(incl - stabs) / STABSIZE;
      if (tt == N_EINCL) {
        if (nest == 0) {
          si->stridxs[j] = REMOVED;
          ++skip;
          break;
        }
        --nest;
      } else if (tt == N_BINCL) {
        ++nest;
      } else if (tt == N_EXCL) {
        continue;
      } else if (nest == 0) {
        si->stridxs[j] = REMOVED;
        ++skip;
      }
    }
  }

  // Ten entries with three removed leave 84 bytes. Layout sees the new size, while prior_size
  // still holds 120.
  stabsec->size = (count - skip) * STABSIZE;
  if (stabsec->size == 0) stabsec->flags |= SEC_EXCLUDE | SEC_KEEP;
  // The input strings now live in the shared table, so the input string section is left out even
  // if no entry was removed.
  stabstrsec->flags |= SEC_EXCLUDE | SEC_KEEP;
  // The table grows with each section merged, so this size is final only after the last one.
  sinfo->stabstr->size = _zel_stringtab_size(sinfo->strings);
  if (skip != 0 && !build_skips(file, si)) return false;
  return true;
}

// Returns true only if it removed something, which tells the caller that the section has shrunk.
// It needs the record made by merging, and it reads the contents at their original length.
bool _zel_discard_section_stabs(zel* file, zel_section* stabsec, void* psecinfo,
                                bool (*deleted)(zel_vma, void*), void* cookie) {
  auto* si = static_cast<stab_section_info*>(psecinfo);
  if (stabsec->size == 0 || stabsec->size % STABSIZE != 0 ||
      zel_is_abs_section(stabsec->output_section) || !si)
    return false;
  std::vector<uint8_t> buf;
  zel_size_type n = stabsec->prior_size / STABSIZE;
  buf.resize(stabsec->prior_size);
  if (!zel_get_section_contents(file, stabsec, buf.data(), 0, stabsec->prior_size)) return false;
  n = std::min<zel_size_type>(n, si->count);
  zel_size_type skip = 0;
  // The state is -1 outside a function, 0 inside a kept one and 1 inside a removed one.
  int deleting = -1;
  for (zel_size_type i = 0; i < n; ++i) {
    if (si->stridxs[i] == REMOVED) continue;
    const uint8_t* sym = buf.data() + i * STABSIZE;
    uint8_t type = sym[TYPEOFF];
    if (type == N_FUN) {
      // A function entry with string index 0 closes the function. It is dropped unless the
      // function was kept, and the state returns to outside.
      if (zel_get_32(file, sym + STRDXOFF) == 0) {
        if (deleting) {
          ++skip;
          si->stridxs[i] = REMOVED;
        }
        deleting = -1;
        continue;
      }
      // The callback is given the original offset of the value field, where the entry's relocation
      // applies: 3 * 12 + 8 = 44 for entry 3.
      deleting = deleted(i * STABSIZE + VALOFF, cookie) ? 1 : 0;
    }
    if (deleting == 1) {
      si->stridxs[i] = REMOVED;
      ++skip;
    } else if (deleting == -1 && (type == N_STSYM || type == N_LCSYM) &&
               deleted(i * STABSIZE + VALOFF, cookie)) {
      // Static variables outside a function are judged one by one; those inside a function share
      // its fate.
      si->stridxs[i] = REMOVED;
      ++skip;
    }
  }
  if (skip == 0) return false;
  // Entries removed by merging were already taken off the size, so only the new ones are
  // subtracted.
  stabsec->size -= skip * STABSIZE;
  if (stabsec->size == 0) stabsec->flags |= SEC_EXCLUDE | SEC_KEEP;
  // The earlier skip counts no longer hold once more entries are gone, so they are computed again.
  build_skips(file, si);
  return true;
}

bool _zel_edit_section_stabs(zel* output, stab_info* sinfo, zel_section* stabsec,
                             void* psecinfo, uint8_t* contents) {
  auto* si = static_cast<stab_section_info*>(psecinfo);
  if (!si) return true;
  // These rewrites come before the compaction, because their offsets are places in the original
  // layout.
  for (stab_excl_list* e = si->excls; e; e = e->next) {
    if (e->offset >= stabsec->prior_size || e->offset + STABSIZE > stabsec->prior_size) {
      zel_assert(__FILE__, __LINE__);
      continue;
    }
    zel_put_32(output, e->val, contents + e->offset + VALOFF);
    contents[e->offset + TYPEOFF] = static_cast<uint8_t>(e->type);
  }
  // Kept entries slide down in place. The output pointer never gets ahead of the entry being read,
  // so no entry is overwritten before it is moved.
  uint8_t* out = contents;
  zel_size_type n = std::min<zel_size_type>(stabsec->prior_size / STABSIZE, si->count);
  for (zel_size_type i = 0; i < n; ++i) {
    if (si->stridxs[i] == REMOVED) continue;
    uint8_t* sym = contents + i * STABSIZE;
    if (out != sym) std::memmove(out, sym, STABSIZE);
    // The index relative to the unit gives way to the one in the shared table.
    zel_put_32(output, si->stridxs[i], out + STRDXOFF);
    if (out[TYPEOFF] == N_UNDF) {
      if (out != contents) zel_assert(__FILE__, __LINE__);
      // The header gives the size of the whole string table, so all sections must have been merged
      // before the one holding it is written.
      zel_put_32(output, _zel_stringtab_size(sinfo->strings), out + VALOFF);
      // The count of the whole output section's entries after this one.
      zel_size_type total = stabsec->output_section ? stabsec->output_section->size : stabsec->size;
      // A 1200-byte output section has 100 entries, so 99 is stored.
      output->target->zel_putx16(total / STABSIZE - 1, out + DESCOFF);
    }
    out += STABSIZE;
  }
  if (static_cast<zel_size_type>(out - contents) != stabsec->size) zel_assert(__FILE__, __LINE__);
  return true;
}

bool _zel_write_section_stabs(zel* output, stab_info* sinfo, zel_section* stabsec,
                              void** psecinfo, uint8_t* contents) {
  if (psecinfo == nullptr || *psecinfo == nullptr)
    return zel_set_section_contents(output, stabsec->output_section, contents,
                                    stabsec->output_offset, stabsec->size);
  _zel_edit_section_stabs(output, sinfo, stabsec, *psecinfo, contents);
  return zel_set_section_contents(output, stabsec->output_section, contents,
                                  stabsec->output_offset, stabsec->size);
}

// Must follow the writing of the stab sections, since it frees the strings and the include table.
// The null pointer it leaves makes a repeated call do nothing.
bool _zel_write_stab_strings(zel* output, stab_info* sinfo) {
  if (sinfo->stabstr == nullptr || !sinfo->strings) return true;
  if (zel_is_abs_section(sinfo->stabstr->output_section) ||
      (sinfo->stabstr->flags & SEC_EXCLUDE))
    return true;
  zel_section* os = sinfo->stabstr->output_section;
  if (!os) return true;
  if (sinfo->stabstr->output_offset + _zel_stringtab_size(sinfo->strings) > os->size)
    zel_assert(__FILE__, __LINE__);
  // The strings are emitted at the file's current position, so it is moved to their place in the
  // output section first.
  if (zel_seek(output, os->contents_position + sinfo->stabstr->output_offset, SEEK_SET) != 0)
    return false;
  if (!_zel_stringtab_emit(output, sinfo->strings)) return false;
  _zel_stringtab_free(sinfo->strings);
  sinfo->strings = nullptr;
  zel_hash_table_free(&sinfo->includes);
  return true;
}

// Translates an offset in the original contents to the compacted ones, as relocations against the
// section need.
zel_vma _zel_stab_section_offset(zel_section* stabsec, void* psecinfo, zel_vma offset) {
  auto* si = static_cast<stab_section_info*>(psecinfo);
  if (!si) return offset;
  // An offset at or past the old end keeps its distance from the end: with a prior size of 120 and
  // a size of 84, 120 maps to 84.
  if (offset >= stabsec->prior_size) return offset - stabsec->prior_size + stabsec->size;
  if (si->cumulative_skips) {
    zel_size_type i = offset / STABSIZE;
    if (i >= si->count) return offset;
    // All ones says that the entry is gone and has no new place.
    if (si->stridxs[i] == REMOVED) return static_cast<zel_vma>(-1);
    // With entries 1 and 3 removed, the value field of entry 4 moves from 56 to 56 - 24 = 32.
    return offset - si->cumulative_skips[i];
  }
  return offset;
}
