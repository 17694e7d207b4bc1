// The -V display: version definitions, version needs and the version symbol listing with
// each index resolved to a name.
#include <cinttypes>
#include <cstring>
#include <string>

#include "support/byte_reader.h"
#include "vennik/skarv/displays.h"
#include "vennik/skarv/elf_defs.h"

namespace skarv {

namespace {

// A chain of version records longer than this has looped.
constexpr unsigned max_chain = 65536;

const char* version_flags_text(unsigned flags) {
  static char buf[32];
  if (flags == 0) return "none";
  std::string s;
  if (flags & 1) s += "BASE ";
  if (flags & 2) {
    if (flags & 1) s += "| ";
    s += "WEAK ";
  }
  if (flags & ~3u) s += "| <unknown>";
  snprintf(buf, sizeof buf, "%s", s.c_str());
  return buf;
}

const char* linked_name(const section_record& s) {
  return valid_section_number(s.sh_link) ? section_name_text(section_by_number(s.sh_link))
                                         : "<corrupt>";
}

void print_address_halves(uint64_t a) {
  printf("%08" PRIx32 "%08" PRIx32, static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(a));
}

// Reads a field of n bytes at off inside the section data, or fails.
bool field(const Data& d, uint64_t off, int n, uint64_t& v) {
  if (!ixo::range_inside(off, n, d.size())) return false;
  v = read_target_value(d.get() + off, n);
  return true;
}

void show_definitions(FILE* file, const section_record& s) {
  printf("\nVersion definition section '%s' contains %" PRId64 " entries:\n", section_name_text(&s),
         static_cast<int64_t>(s.sh_info));
  printf("  Addr: 0x");
  print_address_halves(s.sh_addr);
  printf("  Offset: %#08" PRIx64 "  Link: %" PRIx32 " (%s)\n", s.sh_offset, s.sh_link,
         linked_name(s));
  Data d = read_file_data(file, s.sh_offset, 1, s.sh_size, "version definition section");
  if (!d) return;
  uint64_t off = 0;
  for (uint32_t cnt = 0; cnt < s.sh_info; ++cnt) {
    uint64_t ver, flags, ndx, vcnt, aux, next;
    if (!field(d, off, 2, ver) || !field(d, off + 2, 2, flags) || !field(d, off + 4, 2, ndx) ||
        !field(d, off + 6, 2, vcnt) || !field(d, off + 12, 4, aux) || !field(d, off + 16, 4, next))
      break;
    printf("  %#06" PRIx64 ": Rev: %d  Flags: %s", off, static_cast<int>(ver),
           version_flags_text(flags));
    printf("  Index: %d  Cnt: %d  ", static_cast<int>(ndx), static_cast<int>(vcnt));
    uint64_t a = off + aux, name, anext;
    if (!field(d, a, 4, name) || !field(d, a + 4, 4, anext)) {
      printf("\n");
      break;
    }
    if (dynamic_strings.has(name))
      printf("Name: %s\n", dynamic_strings.at(name));
    else
      printf("Name index: %" PRId64 "\n", static_cast<int64_t>(name));
    for (uint64_t j = 1; j < vcnt; ++j) {
      a += anext;
      if (!field(d, a, 4, name) || !field(d, a + 4, 4, anext)) break;
      if (dynamic_strings.has(name))
        printf("  %#06" PRIx64 ": Parent %d: %s\n", a, static_cast<int>(j), dynamic_strings.at(name));
      else
        printf("  %#06" PRIx64 ": Parent %d, name index: %" PRId64 "\n", a, static_cast<int>(j),
               static_cast<int64_t>(name));
    }
    if (next == 0) break;
    off += next;
  }
}

void show_needs(FILE* file, const section_record& s) {
  printf("\nVersion needs section '%s' contains %" PRId64 " entries:\n", section_name_text(&s),
         static_cast<int64_t>(s.sh_info));
  printf(" Addr: 0x");
  print_address_halves(s.sh_addr);
  printf("  Offset: %#08" PRIx64 "  Link to section: %" PRId64 " (%s)\n", s.sh_offset,
         static_cast<int64_t>(s.sh_link), linked_name(s));
  Data d = read_file_data(file, s.sh_offset, 1, s.sh_size, "version need section");
  if (!d) return;
  uint64_t off = 0;
  for (uint32_t cnt = 0; cnt < s.sh_info; ++cnt) {
    uint64_t ver, vcnt, vfile, aux, next;
    if (!field(d, off, 2, ver) || !field(d, off + 2, 2, vcnt) || !field(d, off + 4, 4, vfile) ||
        !field(d, off + 8, 4, aux) || !field(d, off + 12, 4, next))
      break;
    printf("  %#06" PRIx64 ": Version: %d", off, static_cast<int>(ver));
    if (dynamic_strings.has(vfile))
      printf("  File: %s", dynamic_strings.at(vfile));
    else
      printf("  File: %" PRIx64, vfile);
    printf("  Cnt: %d\n", static_cast<int>(vcnt));
    uint64_t a = off + aux;
    for (uint64_t j = 0; j < vcnt; ++j) {
      uint64_t flags, other, name, anext;
      if (!field(d, a + 4, 2, flags) || !field(d, a + 6, 2, other) || !field(d, a + 8, 4, name) ||
          !field(d, a + 12, 4, anext))
        break;
      if (dynamic_strings.has(name))
        printf("  %#06" PRIx64 ":   Name: %s", a, dynamic_strings.at(name));
      else
        printf("  %#06" PRIx64 ":   Name index: %" PRIx64, a, name);
      printf("  Flags: %s  Version: %d\n", version_flags_text(flags), static_cast<int>(other));
      a += anext;
    }
    if (next == 0) break;
    off += next;
  }
}

// The name of a version through the needs chain, from the file offset of DT_VERNEED.
bool need_name(FILE* file, unsigned value, uint32_t& name) {
  uint64_t verneed = version_tag_values[0x6fffffff - DT_VERNEED];
  if (!verneed) return false;
  uint64_t off = vaddr_to_file_offset(file, verneed, 16);
  for (unsigned steps = 0; steps < max_chain; ++steps) {
    uint8_t n[16];
    if (!read_file_data_into(n, file, off, 1, 16, "version need")) return false;
    uint64_t a = off + read_target_value(n + 8, 4);
    unsigned cnt = read_target_value(n + 2, 2);
    for (unsigned j = 0; j < cnt; ++j) {
      uint8_t x[16];
      if (!read_file_data_into(x, file, a, 1, 16, "version need aux (2)")) return false;
      if (read_target_value(x + 6, 2) == value) {
        name = read_target_value(x + 8, 4);
        return true;
      }
      uint32_t next = read_target_value(x + 12, 4);
      if (next == 0) break;
      a += next;
    }
    uint32_t next = read_target_value(n + 12, 4);
    if (next == 0) return false;
    off += next;
  }
  return false;
}

bool def_name(FILE* file, unsigned index, uint32_t& name) {
  uint64_t verdef = version_tag_values[0x6fffffff - DT_VERDEF];
  if (!verdef) return false;
  uint64_t off = vaddr_to_file_offset(file, verdef, 20);
  for (unsigned steps = 0; steps < max_chain; ++steps) {
    uint8_t d[20];
    if (!read_file_data_into(d, file, off, 1, 20, "version def")) return false;
    if (read_target_value(d + 4, 2) == index) {
      uint8_t a[8];
      if (!read_file_data_into(a, file, off + read_target_value(d + 12, 4), 1, 8,
                               "version def aux"))
        return false;
      name = read_target_value(a, 4);
      return true;
    }
    uint32_t next = read_target_value(d + 16, 4);
    if (next == 0) return false;
    off += next;
  }
  return false;
}

void show_version_symbols(FILE* file, const section_record& s) {
  if (!valid_section_number(s.sh_link)) return;
  const section_record& symsec = *section_by_number(s.sh_link);
  if (!valid_section_number(symsec.sh_link)) return;
  std::vector<symbol_record> symbols;
  if (!read_symbols(file, symsec, symbols)) return;
  const section_record& strsec = *section_by_number(symsec.sh_link);
  StringTable strings;
  strings.data = read_file_data(file, strsec.sh_offset, 1, strsec.sh_size, "version string table");
  if (!strings.data) return;
  strings.size = strsec.sh_size;

  const uint64_t total = s.sh_size / 2;
  printf("\nVersion symbols section '%s' contains %d entries:\n", section_name_text(&s),
         static_cast<int>(total));
  printf(" Addr: ");
  print_address_halves(s.sh_addr);
  printf("  Offset: %#08" PRIx64 "  Link: %" PRIx32 " (%s)\n", s.sh_offset, s.sh_link,
         section_name_text(&symsec));
  uint64_t versym = version_tag_values[0x6fffffff - DT_VERSYM];
  // The values are those DT_VERSYM points to; an object without that tag has only the
  // section's own.
  uint64_t values_offset = versym ? vaddr_to_file_offset(file, versym, total * 2) : s.sh_offset;
  Data data = read_file_data(file, values_offset, 2, total, "version symbol data");
  if (!data) return;
  for (uint64_t cnt = 0; cnt < total; cnt += 4) {
    printf("  %03" PRIx64 ":", cnt);
    for (uint64_t j = 0; j < 4 && cnt + j < total; ++j) {
      unsigned v = read_target_value(data.get() + 2 * (cnt + j), 2);
      if (v == 0) {
        printf("   0 (*local*)    ");
        continue;
      }
      if (v == 1) {
        printf("   1 (*global*)   ");
        continue;
      }
      int nn = printf("%4x%c", v & 0x7fff, (v & 0x8000) ? 'h' : ' ');
      uint32_t name = 0;
      bool found = false;
      const uint64_t si = cnt + j;
      if (si < symbols.size()) {
        const symbol_record& sym = symbols[si];
        const section_record* sec =
            sym.st_shndx != 0 && valid_section_number(sym.st_shndx) ? section_by_number(sym.st_shndx)
                                                                    : nullptr;
        if (sec && sec->sh_type == SHT_NOBITS) {
          found = need_name(file, v, name) || (v != 0x8001 && def_name(file, v & 0x7fff, name));
        } else if (sym.st_shndx == 0) {
          found = need_name(file, v, name);
        } else if (v != 0x8001) {
          found = def_name(file, v & 0x7fff, name);
        }
      }
      if (found) {
        const char* text = strings.has(name) ? strings.at(name) : "<corrupt>";
        int len = static_cast<int>(strlen(text));
        int width = 12 - len;
        nn += printf("(%s%-*s", text, width < 0 ? -width : width, ")");
      }
      if (nn < 18) printf("%*c", 18 - nn, ' ');
    }
    printf("\n");
  }
}

}  // namespace

bool process_version_sections(FILE* file) {
  if (!want_version_info) return true;
  bool found = false;
  for (const section_record& s : section_table) {
    switch (s.sh_type) {
      case SHT_REZ_verdef: found = true; show_definitions(file, s); break;
      case SHT_REZ_verneed: found = true; show_needs(file, s); break;
      case SHT_REZ_versym:
        if (valid_section_number(s.sh_link) &&
            valid_section_number(section_by_number(s.sh_link)->sh_link))
          found = true;
        show_version_symbols(file, s);
        break;
    }
  }
  if (!found) printf("\nNo version information found in this file.\n");
  return true;
}

}  // namespace skarv
