// The -s and -I displays: symbol tables (with version suffixes on dynamic symbols), the
// image table walked through DT_HASH with -D, and the bucket histograms of the DT_HASH and
// DT_REZ_HASH tables.
#include <cinttypes>
#include <cstring>

#include "support/byte_reader.h"
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

// Prints symbol tables, the dynamic symbols reached through the hash table, and histograms of hash
// chain lengths. process_symbol_tables drives it all: it loads the DT_HASH table first if the
// image listing or a histogram needs it, then prints one listing, then the histograms. Both
// listings share the small naming functions, some of which return a static buffer that the next
// call to the same function overwrites, so a result must be printed before asking again. The
// section listing also follows the version records to add a suffix to dynamic symbols. The header,
// tag values and section table are globals that must be filled beforehand.
const char* symbol_type_name(unsigned type) {
  static char buf[32];
  const unsigned m = elf_header.e_machine;
  switch (type) {
    case 0: return "NOTYPE";
    case 1: return "OBJECT";
    case 2: return "FUNC";
    case 3: return "SECTION";
    case 4: return "FILE";
    case 5: return "COMMON";
    case 6: return "TLS";
    case 8: return "RELC";
    case 9: return "SRELC";
  }
  // A processor's own meaning is tried first, and the generic text is the fallback: type 13 is
  // THUMB_FUNC on ARM but "<processor specific>: 13" on a machine without a name for it.
  if (type >= 13 && type <= 15) {
    if (type == 13 && m == EM_ARM) return "THUMB_FUNC";
    if (type == 13 && m == EM_SPARCV9) return "REGISTER";
    if (type == 13 && m == EM_PARISC) return "PARISC_MILLI";
    snprintf(buf, sizeof buf, "<processor specific>: %d", type);
  } else if (type >= 10 && type <= 12) {
    if (m == EM_PARISC && type == 11) return "HP_OPAQUE";
    if (m == EM_PARISC && type == 12) return "HP_STUB";
    snprintf(buf, sizeof buf, "<OS specific>: %d", type);
  } else {
    snprintf(buf, sizeof buf, "<unknown>: %d", type);
  }
  return buf;
}

const char* symbol_binding_name(unsigned binding) {
  static char buf[32];
  switch (binding) {
    case 0: return "LOCAL";
    case 1: return "GLOBAL";
    case 2: return "WEAK";
  }
  // Values 10 to 12 and 13 to 15 are the ranges ELF reserves for systems and processors; what
  // remains, such as 5, prints as unknown.
  if (binding >= 10 && binding <= 12)
    snprintf(buf, sizeof buf, "<OS specific>: %d", binding);
  else if (binding >= 13 && binding <= 15)
    snprintf(buf, sizeof buf, "<processor specific>: %d", binding);
  else
    snprintf(buf, sizeof buf, "<unknown>: %d", binding);
  return buf;
}

// The mask keeps the index inside the four names, so a caller may pass a whole st_other byte.
const char* symbol_visibility_name(unsigned visibility) {
  static const char* const names[] = {"DEFAULT", "INTERNAL", "HIDDEN", "PROTECTED"};
  return names[visibility & 3];
}

// Expects st_other with its two visibility bits already cleared. On MIPS an st_other of 0xf2 is
// shown as HIDDEN from the low bits, and the remaining 0xf0 (240) gives MIPS16 here.
const char* symbol_other_name(unsigned other) {
  static char buf[32];
  if (other == 0) return "";
  if (elf_header.e_machine == EM_MIPS) {
    if (other == 4) return "OPTIONAL";
    if (other == 240) return "MIPS16";
  }
  snprintf(buf, sizeof buf, "<other>: %x", other);
  return buf;
}

namespace {

// The version records the suffixes are read from, each read bounded by the reader.
struct need_record {
  // Fields stand in file order and add up to the 16 bytes read_need fetches; they are decoded one
  // by one, so neither host byte order nor padding matters.
  uint16_t vn_version, vn_cnt;
  uint32_t vn_file, vn_aux, vn_next;
};
struct need_aux_record {
  uint32_t vna_hash;
  uint16_t vna_flags, vna_other;
  uint32_t vna_name, vna_next;
};
struct def_record {
  uint16_t vd_version, vd_flags, vd_ndx, vd_cnt;
  uint32_t vd_hash, vd_aux, vd_next;
};

bool read_need(FILE* file, uint64_t offset, need_record& n, const char* reason) {
  uint8_t b[16];
  if (!read_file_data_into(b, file, offset, 1, 16, reason)) return false;
  n = {static_cast<uint16_t>(read_target_value(b, 2)),
       static_cast<uint16_t>(read_target_value(b + 2, 2)),
       static_cast<uint32_t>(read_target_value(b + 4, 4)),
       static_cast<uint32_t>(read_target_value(b + 8, 4)),
       static_cast<uint32_t>(read_target_value(b + 12, 4))};
  return true;
}

bool read_need_aux(FILE* file, uint64_t offset, need_aux_record& a, const char* reason) {
  uint8_t b[16];
  if (!read_file_data_into(b, file, offset, 1, 16, reason)) return false;
  a = {static_cast<uint32_t>(read_target_value(b, 4)),
       static_cast<uint16_t>(read_target_value(b + 4, 2)),
       static_cast<uint16_t>(read_target_value(b + 6, 2)),
       static_cast<uint32_t>(read_target_value(b + 8, 4)),
       static_cast<uint32_t>(read_target_value(b + 12, 4))};
  return true;
}

bool read_def(FILE* file, uint64_t offset, def_record& d, const char* reason) {
  uint8_t b[20];
  if (!read_file_data_into(b, file, offset, 1, 20, reason)) return false;
  d = {static_cast<uint16_t>(read_target_value(b, 2)),
       static_cast<uint16_t>(read_target_value(b + 2, 2)),
       static_cast<uint16_t>(read_target_value(b + 4, 2)),
       static_cast<uint16_t>(read_target_value(b + 6, 2)),
       static_cast<uint32_t>(read_target_value(b + 8, 4)),
       static_cast<uint32_t>(read_target_value(b + 12, 4)),
       static_cast<uint32_t>(read_target_value(b + 16, 4))};
  return true;
}

// Of the eight bytes only the leading name offset is kept, because the suffix uses just the first
// name of a definition.
bool read_def_aux_name(FILE* file, uint64_t offset, uint32_t& name) {
  uint8_t b[8];
  if (!read_file_data_into(b, file, offset, 1, 8, "version def aux")) return false;
  name = read_target_value(b, 4);
  return true;
}

// A chain of version records longer than this has looped.
constexpr unsigned max_version_chain = 65536;

// Continues the row the caller has begun, so it prints no newline. The version table runs parallel
// to the dynamic symbol table, which makes si the index into both.
void print_version_suffix(FILE* file, const symbol_record& sym, uint64_t si,
                          const StringTable& strings) {
  // The version tags count down from 0x6fffffff, so the subtraction turns each into a small array
  // index; DT_VERSYM, 0x6ffffff0, lands in slot 15.
  const uint64_t versym = version_tag_values[0x6fffffff - DT_VERSYM];
  if (versym == 0) return;
  uint8_t b[2];
  // The length passed spans the table up to and including this symbol's two-byte entry: 12 bytes
  // for symbol 5.
  uint64_t base = vaddr_to_file_offset(file, versym, 2 * si + 2);
  if (!read_file_data_into(b, file, base + 2 * si, 2, 1, "version data")) return;
  const unsigned vers = read_target_value(b, 2);
  // Reserved section numbers need not have a section header, so the index is compared with the
  // table size before the lookup and sec stays null for them.
  const section_record* sec =
      sym.st_shndx != 0 && section_number_to_index(sym.st_shndx) < section_table.size()
          ? section_by_number(sym.st_shndx) : nullptr;
  // A symbol in a NOBITS section may be a copy of a library's variable, so its version can come
  // from the needed list even though it counts as defined. For such symbols both lists are tried,
  // needed versions first.
  const bool nobits = sec && sec->sh_type == SHT_NOBITS;
  const bool defined = sym.st_shndx != 0;
  // Indexes 0 and 1 mean local and unversioned global, which carry no suffix.
  if (vers == 0 || vers == 1) return;
  auto name_of = [&](uint32_t off) { return strings.has(off) ? strings.at(off) : "<corrupt>"; };

  const uint64_t verneed = version_tag_values[0x6fffffff - DT_VERNEED];
  bool found = false;
  if (verneed && (nobits || !defined)) {
    uint64_t offset = vaddr_to_file_offset(file, verneed, 16);
    for (unsigned steps = 0; steps < max_version_chain && !found; ++steps) {
      need_record n;
      if (!read_need(file, offset, n, "version need")) return;
      // Each link is relative to the record that holds it: vn_aux and vn_next count from the need
      // record, vna_next from the aux record.
      uint64_t a_off = offset + n.vn_aux;
      for (unsigned k = 0; k < max_version_chain; ++k) {
        need_aux_record a;
        if (!read_need_aux(file, a_off, a, "version need aux (3)")) return;
        if (a.vna_other == vers) {
          printf("@%s (%d)", name_of(a.vna_name), vers);
          return;
        }
        if (a.vna_next == 0) break;
        a_off += a.vna_next;
      }
      if (n.vn_next == 0) break;
      offset += n.vn_next;
    }
    // An undefined symbol must find its version among the needed ones, so running out of records
    // is an error. A NOBITS symbol goes on to the definitions instead.
    if (!nobits) {
      error("bad dynamic symbol\n");
      return;
    }
  }
  const uint64_t verdef = version_tag_values[0x6fffffff - DT_VERDEF];
  // 0x8001 is the hidden bit on top of index 1, the unversioned global, so it gets no suffix
  // either.
  if ((defined || nobits) && vers != 0x8001 && verdef) {
    uint64_t offset = vaddr_to_file_offset(file, verdef, 20);
    def_record d;
    for (unsigned steps = 0;; ++steps) {
      if (steps >= max_version_chain || !read_def(file, offset, d, "version def")) return;
      // The hidden bit is masked off before comparing, as vd_ndx is matched on the index alone:
      // 0x8003 looks for definition 3.
      if (d.vd_ndx == (vers & 0x7fff) || d.vd_next == 0) break;
      offset += d.vd_next;
    }
    uint32_t aux_name;
    if (!read_def_aux_name(file, offset + d.vd_aux, aux_name)) return;
    // A symbol that names the version itself would only repeat its own name, so it gets no suffix.
    // Otherwise 0x8002 prints one @ for a hidden version and 0x0002 prints @@ for the default one.
    if (aux_name != sym.st_name)
      printf((vers & 0x8000) ? "@%s" : "@@%s", name_of(aux_name));
  }
}

void print_section_symbols(FILE* file) {
  for (const section_record& s : section_table) {
    if (s.sh_type != SHT_SYMTAB && s.sh_type != SHT_DYNSYM) continue;
    printf("\nSymbol table '%s' contains %" PRIu64 " entries:\n", section_name_text(&s),
           s.sh_size / s.sh_entsize);
    printf(file_is_32bit ? "   Num:    Value  Size Type    Bind   Vis      Ndx Name\n"
                         : "   Num:    Value          Size Type    Bind   Vis      Ndx Name\n");
    std::vector<symbol_record> symbols;
    if (!read_symbols(file, s, symbols)) continue;
    // own holds the string data for as long as this section's rows are printed, and strings points
    // either at it or at the shared section name table; own must therefore outlive the loop below.
    StringTable own;
    const StringTable* strings = &own;
    if (s.sh_link == elf_header.e_shstrndx) {
      strings = &section_names;
    } else if (section_number_to_index(s.sh_link) < section_table.size()) {
      const section_record& str = *section_by_number(s.sh_link);
      own.data = read_file_data(file, str.sh_offset, 1, str.sh_size, "string table");
      // The size is taken over only when the read succeeded, so it does not claim bytes that are
      // not there.
      own.size = own.data ? str.sh_size : 0;
    }
    for (uint64_t si = 0; si < symbols.size(); ++si) {
      const symbol_record& sym = symbols[si];
      printf("%6d: ", static_cast<int>(si));
      print_address_value(sym.st_value, hex_padded);
      printf(" ");
      print_address_value(sym.st_size, decimal_width5);
      // st_info packs two values: 0x12 has type 2 (FUNC) in the low four bits and binding 1
      // (GLOBAL) in the high four.
      printf(" %-7s", symbol_type_name(sym.st_info & 0xf));
      printf(" %-6s", symbol_binding_name(sym.st_info >> 4));
      printf(" %-3s", symbol_visibility_name(sym.st_other & 3));
      if (sym.st_other & ~3u) printf(" [%s] ", symbol_other_name(sym.st_other & ~3u));
      printf(" %4s ", section_index_name(sym.st_shndx));
      if (strings->has(sym.st_name))
        print_fixed_width_symbol(25, strings->at(sym.st_name));
      else
        printf("<corrupt>");
      if (s.sh_type == SHT_DYNSYM) print_version_suffix(file, sym, si, *strings);
      printf("\n");
    }
  }
}

// Bucket values and chain values are both symbol indexes: a bucket gives the first symbol,
// chains[i] gives the one after symbol i, and 0 ends the chain.
struct HashTable {
  std::vector<uint64_t> buckets, chains;
};

bool load_hash_table(FILE* file, HashTable& h) {
  const unsigned m = elf_header.e_machine;
  // DT_HASH words are 4 bytes even in most 64-bit files; 64-bit S390 and Alpha use 8. A wrong
  // width would misread the counts and everything after them.
  const unsigned w = !file_is_32bit && (m == EM_S390 || m == EM_S390_OLD || m == EM_ALPHA) ? 8 : 4;
  uint64_t off = vaddr_to_file_offset(file, dynamic_tag_values[DT_HASH], 16);
  if (!seek_object(file, off)) {
    error("Unable to seek to start of dynamic information\n");
    return false;
  }
  std::vector<uint64_t> counts;
  uint8_t nb[8], nc[8];
  off_t here = ftello(file);
  uint64_t end = archive_member_offset + current_file_size;
  // ftello gives a position in the containing file, so the end includes the archive member's
  // offset. Room for both counts is checked at once: 8 or 16 bytes.
  bool room = here >= 0 && static_cast<uint64_t>(here) <= end && end - here >= 2 * w;
  if (!room || fread(nb, w, 1, file) != 1) {
    error("Failed to read in number of buckets\n");
    return false;
  }
  if (fread(nc, w, 1, file) != 1) {
    error("Failed to read in number of chains\n");
    return false;
  }
  uint64_t nbucket = read_target_value(nb, w), nchain = read_target_value(nc, w);
  // Neither call is given an offset: they continue from the stream position after the counts, so
  // buckets must be read before chains.
  if (!read_dynamic_values(file, w, nbucket, h.buckets)) return false;
  if (!read_dynamic_values(file, w, nchain, h.chains)) return false;
  return true;
}

// Takes one length per bucket and regroups them as the number of buckets for each length. Lengths
// 0, 1, 1, 2 give counts 1, 2, 1, with coverage 50% at length 1 and 100% at length 2.
void print_histogram(const std::vector<uint64_t>& lengths, uint64_t nbucket) {
  uint64_t maxlength = 0, nsyms = 0;
  for (uint64_t l : lengths) {
    if (l > maxlength) maxlength = l;
    nsyms += l;
  }
  std::vector<uint64_t> counts(maxlength + 1);
  for (uint64_t l : lengths) ++counts[l];
  // Keeps the percentages from dividing by zero. In the loop below nsyms cannot be zero, because
  // it runs only when some chain has a symbol.
  if (nbucket == 0) return;
  printf("      0  %-10" PRIu64 " (%5.1f%%)\n", counts[0], counts[0] * 100.0 / nbucket);
  uint64_t covered = 0;
  for (uint64_t k = 1; k <= maxlength; ++k) {
    // Coverage is the share of symbols found in chains of up to k entries, so each bucket counts k
    // times.
    covered += k * counts[k];
    printf("%7" PRIu64 "  %-10" PRIu64 " (%5.1f%%)    %5.1f%%\n", k, counts[k],
           counts[k] * 100.0 / nbucket, covered * 100.0 / nsyms);
  }
}

// The length of each bucket's chain; a chain that comes back to a symbol it visited has
// looped and ends there.
std::vector<uint64_t> chain_lengths(const HashTable& h) {
  std::vector<uint64_t> lengths(h.buckets.size());
  const uint64_t nchain = h.chains.size();
  for (size_t b = 0; b < h.buckets.size(); ++b) {
    uint64_t steps = 0;
    // Loops are caught by counting steps, not by remembering symbols: with three chain words, a
    // looping chain stops with length 4. An index beyond the chain array ends the walk as well.
    for (uint64_t si = h.buckets[b]; si != 0 && si < nchain && steps <= nchain; si = h.chains[si])
      ++steps;
    lengths[b] = steps;
  }
  return lengths;
}

void print_image_table(const HashTable& h) {
  printf("\nSymbol table for image:\n");
  printf(file_is_32bit ? "  Num Buc:    Value  Size   Type   Bind Vis      Ndx Name\n"
                       : "  Num Buc:    Value          Size   Type   Bind Vis      Ndx Name\n");
  const uint64_t nchain = h.chains.size();
  for (size_t hn = 0; hn < h.buckets.size(); ++hn) {
    uint64_t steps = 0;
    for (uint64_t si = h.buckets[hn]; si != 0 && si < nchain && steps <= nchain;
         si = h.chains[si], ++steps) {
      // The result is used as the printed width, to pad short numbers to five columns.
      int n = print_address_value(si, decimal_width5);
      if (n < 5) printf("%*s", 5 - n, "");
      printf(" %3lu: ", static_cast<unsigned long>(hn));
      // The chain array can be longer than the loaded symbol table, so the index is checked again;
      // the walk still moves on through the loop's own step.
      if (si >= dynamic_symbols.size()) {
        printf("<no symbol>\n");
        continue;
      }
      const symbol_record& sym = dynamic_symbols[si];
      print_address_value(sym.st_value, hex_padded);
      printf(" ");
      print_address_value(sym.st_size, decimal_width5);
      printf("  %6s", symbol_type_name(sym.st_info & 0xf));
      printf(" %6s", symbol_binding_name(sym.st_info >> 4));
      printf(" %3s", symbol_visibility_name(sym.st_other & 3));
      if (sym.st_other & ~3u) printf(" [%s] ", symbol_other_name(sym.st_other & ~3u));
      printf(" %3.3s ", section_index_name(sym.st_shndx));
      if (dynamic_strings.has(sym.st_name))
        print_fixed_width_symbol(25, dynamic_strings.at(sym.st_name));
      else
        printf(" <corrupt: %14" PRId64 ">", static_cast<int64_t>(sym.st_name));
      printf("\n");
    }
  }
}

bool rez_hash_histogram(FILE* file) {
  uint64_t off = vaddr_to_file_offset(file, rez_hash_address, 16);
  uint8_t hdr[16];
  if (!seek_object(file, off)) {
    error("Unable to seek to start of dynamic information\n");
    return false;
  }
  if (!ixo::range_inside(off, 16, current_file_size) || fread(hdr, 16, 1, file) != 1) {
    error("Failed to read in number of buckets\n");
    return false;
  }
  const uint64_t nbuckets = read_target_value(hdr, 4), symndx = read_target_value(hdr + 4, 4);
  const uint64_t bloom = read_target_value(hdr + 8, 4);
  // The bucket array follows the 16-byte header and the bloom words, which are as wide as an
  // address. Two bloom words in a 64-bit file put the buckets 32 bytes past the start.
  const uint64_t buckets_addr = rez_hash_address + 16 + bloom * (file_is_32bit ? 4 : 8);
  uint64_t boff = vaddr_to_file_offset(file, buckets_addr, 4);
  if (!seek_object(file, boff)) {
    error("Unable to seek to start of dynamic information\n");
    return false;
  }
  std::vector<uint64_t> buckets;
  if (!read_dynamic_values(file, 4, nbuckets, buckets) || nbuckets == 0) return false;
  uint64_t maxchain = 0;
  bool any = false;
  for (uint64_t b : buckets) {
    if (b == 0) continue;
    // The chain array starts at symbol symndx, so a smaller nonzero bucket would make the
    // subtractions below wrap.
    if (b < symndx) return false;
    any = true;
    if (b > maxchain) maxchain = b;
  }
  if (!any) return false;
  // Count the chain words: up to the end of the chain of the largest bucket.
  uint64_t chains_off = boff + 4 * nbuckets;
  // The table stores no chain count. The highest bucket begins the last chain, so reading from its
  // word to the end mark reveals where the array stops.
  uint64_t last = chains_off + 4 * (maxchain - symndx);
  uint64_t extra = 0;
  if (!seek_object(file, last)) {
    error("Failed to determine last chain length\n");
    return false;
  }
  for (;;) {
    uint8_t w[4];
    if (!ixo::range_inside(last + 4 * extra, 4, current_file_size) || fread(w, 4, 1, file) != 1) {
      error("Failed to determine last chain length\n");
      return false;
    }
    ++extra;
    if (read_target_value(w, 4) & 1) break;
  }
  // With symndx 1, a highest bucket of 5 and two words in its chain, this is 4 + 2 = 6 words,
  // covering symbols 1 to 6.
  uint64_t nchains = maxchain - symndx + extra;
  std::vector<uint64_t> chains;
  if (!seek_object(file, chains_off) || !read_dynamic_values(file, 4, nchains, chains))
    return false;
  std::vector<uint64_t> lengths(nbuckets);
  for (uint64_t i = 0; i < nbuckets; ++i) {
    if (buckets[i] == 0) continue;
    uint64_t len = 1;
    // A set low bit marks the last symbol of a chain, which is counted by starting len at 1: words
    // 8, 6, 3 give length 3.
    for (uint64_t c = buckets[i] - symndx; c < chains.size() && !(chains[c] & 1); ++c) ++len;
    lengths[i] = len;
  }
  printf("\nHistogram for `.rez.hash' bucket list length (total of %" PRIu64 " buckets):\n",
         nbuckets);
  printf(" Length  Number     %% of total  Coverage\n");
  print_histogram(lengths, nbuckets);
  return true;
}

}  // namespace

bool process_symbol_tables(FILE* file) {
  if (!want_symbols && !want_histogram) return true;
  HashTable hash;
  bool have_hash = false;
  // The table is read only if something will use it, and a failed read ends the whole display
  // before any listing is printed.
  if (dynamic_tag_values[DT_HASH] != 0 &&
      ((use_dynamic && dynamic_strings.data) || want_histogram)) {
    if (!load_hash_table(file, hash)) return false;
    have_hash = true;
  }
  if (want_symbols) {
    // This repeats the loading condition above, so hash is filled whenever the image listing runs.
    if (use_dynamic && dynamic_tag_values[DT_HASH] != 0 && dynamic_strings.data)
      print_image_table(hash);
    else if (use_dynamic)
      printf("\nDynamic symbol information is not available for displaying symbols.\n");
    else
      print_section_symbols(file);
  }
  if (want_histogram && have_hash) {
    printf("\nHistogram for bucket list length (total of %lu buckets):\n",
           static_cast<unsigned long>(hash.buckets.size()));
    printf(" Length  Number     %% of total  Coverage\n");
    print_histogram(chain_lengths(hash), hash.buckets.size());
  }
  if (want_histogram && rez_hash_address != 0) return rez_hash_histogram(file);
  return true;
}

}  // namespace skarv
