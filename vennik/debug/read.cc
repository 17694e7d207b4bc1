// Reading a file's debugging information into a generic debugging model: the stab
// sections in their three spellings, for a.out files the stabs of the symbol table, the
// ".debug" record stream of IEEE-695 files and the symbol tables of COFF files,
// with a ring of the last sixteen stabs shown when one of them cannot be read.
#include "vennik/debug/read.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "vennik/common/common.h"
#include "vennik/debug/coff_read.h"
#include "vennik/debug/ieee.h"
#include "vennik/debug/stabs.h"
#include "zel/target.h"
#include "zel/zel.h"

namespace {

struct stab_ring_entry {
  int type;
  int desc;
  debug_addr value;
  std::string string;
  bool used;
};

constexpr int kRing = 16;
stab_ring_entry ring[kRing];
// The slot to be overwritten next, which is also the oldest entry once the ring has gone round.
int ring_index;

void stab_ring_save(int type, int desc, debug_addr value, const char* string) {
  stab_ring_entry& e = ring[ring_index];
  e.type = type;
  e.desc = desc;
  e.value = value;
  // An entry with an empty string still takes up a slot, but the dump passes over it.
  e.used = string != nullptr && *string != '\0';
  e.string = e.used ? string : "";
  ring_index = (ring_index + 1) % kRing;
}

// Run after each completed pass as well as after a dump, so that a later error does not show stabs
// of another section or file.
void stab_ring_clear() {
  for (stab_ring_entry& e : ring) e = {};
  ring_index = 0;
}

void stab_ring_dump() {
  fprintf(stderr, "Last stabs entries before error:\n");
  fprintf(stderr, "n_type n_desc n_value  string\n");
  for (int k = 0; k < kRing; ++k) {
    // Starting at ring_index lists the oldest entry first: with ring_index 3 the order is 3 to 15,
    // then 0 to 2.
    const stab_ring_entry& e = ring[(ring_index + k) % kRing];
    if (!e.used) continue;
    const char* name = zel_get_stab_name(e.type);
    if (name != nullptr)
      fprintf(stderr, "%-6s", name);
    else if (e.type == 0)
      fprintf(stderr, "HdrSym");
    else
      fprintf(stderr, "%-6d", e.type);
    fprintf(stderr, " %-6d %08lx", e.desc, static_cast<unsigned long>(e.value));
    if (e.type != 0) fprintf(stderr, " %s", e.string.c_str());
    fprintf(stderr, "\n");
  }
}

// Reads a whole section into a buffer the model keeps.
char* read_section(debug_model* m, zel* file, zel_section* s, const char* name) {
  // The extra byte leaves room for a terminator after the contents.
  auto buf = std::make_unique<char[]>(s->size + 1);
  if (!zel_get_section_contents(file, s, buf.get(), 0, s->size)) {
    fprintf(stderr, "%s: %s: %s\n", file->filename, name, zel_errmsg(zel_get_error()));
    return nullptr;
  }
  // The terminator lies beyond s->size, so string_at, which searches just the section's own bytes,
  // still refuses a last string that has no NUL.
  buf[s->size] = '\0';
  // Ownership passes to the model, because stab strings are kept as pointers into this buffer long
  // after the section has been read.
  m->buffers.push_back(std::move(buf));
  return m->buffers.back().get();
}

// A string of the string section that ends inside it, or null.
const char* string_at(const char* strings, zel_size_type strsize, uint64_t pos) {
  if (pos >= strsize) return nullptr;
  if (std::memchr(strings + pos, '\0', strsize - pos) == nullptr) return nullptr;
  return strings + pos;
}

// One pair of stab sections. False when the file must be given up.
bool read_section_stabs(debug_model* m, zel* file, stab_reader** reader, zel_symbol** syms,
                        long symcount, const char* sec_name, const char* str_name, bool* found) {
  zel_section* sec = zel_get_section_by_name(file, sec_name);
  zel_section* strsec = zel_get_section_by_name(file, str_name);
  // A missing pair is no failure: found stays as it was and the caller goes on to the next pair.
  if (sec == nullptr || strsec == nullptr) return true;
  char* stabs = read_section(m, file, sec, sec_name);
  if (stabs == nullptr) return false;
  // The stabs of a relocatable object hold their addresses through relocations, as the
  // line lookup reads them.
  if ((sec->flags & SEC_RELOC) != 0 && syms != nullptr &&
      !zel_relocate_stab_section(file, sec, reinterpret_cast<uint8_t*>(stabs), sec->size, syms)) {
    fprintf(stderr, "%s: %s: %s\n", file->filename, sec_name, zel_errmsg(zel_get_error()));
    return false;
  }
  char* strings = read_section(m, file, strsec, str_name);
  if (strings == nullptr) return false;
  zel_size_type strsize = strsec->size;
  // The reader is made at the first pair present, so a file without stab sections leaves it null
  // and nothing has to be finished.
  if (*reader == nullptr) *reader = stab_reader_start(m, file, true, syms, symcount);
  uint64_t stroff = 0, next_stroff = 0;
  // The division drops a trailing partial entry: 30 bytes hold 2 entries.
  long count = sec->size / 12;
  auto corrupt = [&](long i, uint32_t strx, int type) {
    fprintf(stderr, "%s: %s: stab entry %ld is corrupt, strx = 0x%x, type = %d\n",
            file->filename, sec_name, i, strx, type);
  };
  for (long i = 0; i < count; ++i) {
    // An entry has its string index at byte 0, the type at 4, the descriptor at 6 and the value at
    // 8.
    const uint8_t* e = reinterpret_cast<const uint8_t*>(stabs) + 12 * i;
    uint32_t strx = zel_get_32(file, e);
    int type = e[4];
    int desc = static_cast<int>(zel_get_16(file, e + 6) & 0xffff);
    debug_addr value = zel_get_32(file, e + 8);
    // A type 0 entry heads a unit, and its value is the size of that unit's strings. With headers
    // of 100 and 60, the first unit's strings start at 0 and the second's at 100, so strx 5 in the
    // second unit reads at 105.
    if (type == 0) {
      stroff = next_stroff;
      next_stroff += value;
      continue;
    }
    const char* s = string_at(strings, strsize, stroff + strx);
    if (s == nullptr) {
      // An unreadable string costs just this entry; reading goes on with the next.
      corrupt(i, strx, type);
      continue;
    }
    // A string ending in a backslash continues in the next entry's string.
    std::string joined;
    bool bad = false;
    // "ab\" followed by "cd" gives "abcd". Type, desc and value stay those of the first entry. On
    // the last entry the backslash is kept, as there is nothing to join.
    while (*s && s[std::strlen(s) - 1] == '\\' && i + 1 < count) {
      joined.append(s, std::strlen(s) - 1);
      ++i;
      const uint8_t* n = reinterpret_cast<const uint8_t*>(stabs) + 12 * i;
      uint32_t nstrx = zel_get_32(file, n);
      s = string_at(strings, strsize, stroff + nstrx);
      if (s == nullptr) {
        corrupt(i, nstrx, n[4]);
        bad = true;
        break;
      }
    }
    // The index already stands on the unreadable continuation, so it is dropped together with the
    // text joined so far.
    if (bad) continue;
    if (!joined.empty()) {
      joined += s;
      // The reader may keep the pointer, as it does for header names, so the joined text must
      // outlive this local string.
      s = m->arena.copy(joined.data(), joined.size());
    }
    stab_ring_save(type, desc, value, s);
    if (!stab_reader_parse(m, *reader, type, desc, value, s)) {
      stab_ring_dump();
      stab_ring_clear();
      return false;
    }
  }
  // Two sections without entries also count as found, so such a file yields a model rather than
  // the message about missing information.
  stab_ring_clear();
  *found = true;
  return true;
}

// The stabs of an a.out symbol table: the debugging symbols, in symbol order.
bool read_symbol_stabs(debug_model* m, zel* file, zel_symbol** syms, long symcount, bool* found) {
  stab_reader* reader = nullptr;
  for (long i = 0; i < symcount; ++i) {
    struct zel_symbol_info info;
    zel_get_symbol_info(file, syms[i], &info);
    // Class '-' is the one nm shows for stabs; ordinary symbols are passed over.
    if (info.type != '-') continue;
    if (reader == nullptr) reader = stab_reader_start(m, file, false, syms, symcount);
    const char* s = info.name ? info.name : "";
    std::string joined;
    while (*s && s[std::strlen(s) - 1] == '\\' && i + 1 < symcount) {
      joined.append(s, std::strlen(s) - 1);
      ++i;
      s = syms[i]->name ? syms[i]->name : "";
    }
    if (!joined.empty()) {
      joined += s;
      s = m->arena.copy(joined.data(), joined.size());
    }
    // The cast keeps the descriptor in 0 to 65535, as the section path does: -1 becomes 65535.
    stab_ring_save(info.stab_type, static_cast<unsigned short>(info.stab_desc), info.value, s);
    if (!stab_reader_parse(m, reader, info.stab_type, static_cast<unsigned short>(info.stab_desc),
                           info.value, s)) {
      stab_ring_dump();
      stab_ring_clear();
      return false;
    }
    *found = true;
  }
  stab_ring_clear();
  // Without a debugging symbol no reader was made; that is success with found left unchanged.
  return reader == nullptr || stab_reader_finish(m, reader);
}

}  // namespace

// Each null return frees the model with the buffers it holds; release hands it to the caller, who
// then owns it.
debug_model* read_debugging_model(zel* file, zel_symbol** syms, long symcount) {
  std::unique_ptr<debug_model> m(debug_model_new());
  stab_reader* reader = nullptr;
  bool found = false;
  static const char* const pairs[][2] = {
      {".stab", ".stabstr"},
      {"LC_SYMTAB.stabs", "LC_SYMTAB.stabstr"},
      {"$DORV_SYMBOLS$", "$DORV_STRINGS$"},
  };
  for (const auto& pair : pairs)
    if (!read_section_stabs(m.get(), file, &reader, syms, symcount, pair[0], pair[1], &found))
      return nullptr;
  // Finishing waits for the last pair, since a tag referred to in one pair may be defined in a
  // later one.
  if (reader != nullptr && !stab_reader_finish(m.get(), reader)) return nullptr;
  if (file->target->flavour == zel_target_aout_flavour &&
      !read_symbol_stabs(m.get(), file, syms, symcount, &found))
    return nullptr;
  if (file->target->flavour == zel_target_ieee_flavour) {
    if (zel_section* s = zel_get_section_by_name(file, ".debug")) {
      char* bytes = read_section(m.get(), file, s, ".debug");
      if (bytes == nullptr ||
          !read_ieee_debug_records(m.get(), file, reinterpret_cast<const uint8_t*>(bytes), s->size))
        return nullptr;
      return m.release();
    }
  }
  // COFF symbols are a fallback: stabs found earlier win, even in a COFF file.
  if (!found && file->target->flavour == zel_target_coff_flavour && symcount > 0 &&
      coff_symbols_hold_debugging(file, syms, symcount))
    return read_coff_debug_symbols(file, syms, symcount, m.get()) ? m.release() : nullptr;
  if (!found) {
    warn_message("%s: no recognized debugging information", file->filename);
    return nullptr;
  }
  return m.release();
}
