// The raw displays: section contents in hex and text (-s) and the records of stabs
// sections (-G).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/safe_ctype.h"
#include "support/xmalloc.h"
#include "vennik/common/common.h"
#include "vennik/ovik/ovik.h"

namespace {

constexpr zel_vma kNoAddress = ~zel_vma(0);

// Length of the library's hex text of `value` without its leading zeros (at least 1).
size_t trimmed_hex_width(zel* file, zel_vma value) {
  char buf[32];
  zel_sprintf_vma(file, buf, value);
  const char* p = buf;
  while (*p == '0' && p[1] != '\0') ++p;
  return strlen(p);
}

// The string section of the stabs pair being shown, and the string offsets carried
// from one compilation unit, and one matching section, to the next.
struct stabs_pair_state {
  const char* stab_name;
  const char* str_name;
  uint8_t* strtab = nullptr;
  zel_size_type strtab_size = 0;
  zel_vma next_string_offset = 0;
};

uint8_t* load_stabs_section(zel* file, const char* name, zel_size_type* size) {
  zel_section* section = zel_get_section_by_name(file, name);
  if (section == nullptr) {
    printf("No %s section present\n\n", name);
    return nullptr;
  }
  uint8_t* contents = read_section_data(file, section, false);
  if (contents == nullptr) {
    warn_message("Reading %s section of %s failed: %s", name, file->filename,
                 zel_errmsg(zel_get_error()));
    exit_status = 1;
    return nullptr;
  }
  *size = section->size;
  return contents;
}

// True for the stab section itself and for its numbered continuations (".stab.1").
bool stab_section_matches(const char* name, const char* stab_name) {
  size_t len = strlen(stab_name);
  if (strncmp(name, stab_name, len) != 0) return false;
  const char* rest = name + len;
  return *rest == '\0' || (rest[0] == '.' && ISDIGIT(rest[1]));
}

void print_stab_entries(zel* file, zel_section* section, void* data) {
  auto* state = static_cast<stabs_pair_state*>(data);
  if (!stab_section_matches(section->name, state->stab_name)) return;
  if (state->strtab == nullptr) {
    state->strtab = load_stabs_section(file, state->str_name, &state->strtab_size);
    if (state->strtab == nullptr) return;
  }
  zel_size_type size = 0;
  uint8_t* stabs = load_stabs_section(file, section->name, &size);
  if (stabs == nullptr) return;

  printf("Contents of %s section:\n\n", section->name);
  printf("Symnum n_type n_othr n_desc n_value  n_strx String\n");
  zel_vma unit_offset = 0;
  long number = -1;
  // Only whole entries are shown: trailing bytes too few for an entry are left out.
  for (zel_size_type at = 0; size - at >= 12 && at < size; at += 12, ++number) {
    const uint8_t* e = stabs + at;
    zel_vma strx = zel_get_32(file, e);
    unsigned type = e[4];
    unsigned other = e[5];
    unsigned desc = zel_get_16(file, e + 6);
    zel_vma value = zel_get_32(file, e + 8);

    printf("\n%-6ld ", number);
    if (const char* name = zel_get_stab_name(type))
      printf("%-6s", name);
    else if (type == 0)
      printf("HdrSym");
    else
      printf("%-6d", type);
    printf(" %-6d %-6d ", other, desc);
    zel_fprintf_vma(file, stdout, value);
    printf(" %-6lu", static_cast<unsigned long>(strx));
    if (type == 0) {
      unit_offset = state->next_string_offset;
      state->next_string_offset += value;
      continue;
    }
    uint64_t where = uint64_t(strx) + unit_offset;
    if (where < state->strtab_size) {
      // The string runs to its NUL or to the end of the section, never past it.
      const char* s = reinterpret_cast<const char*>(state->strtab + where);
      int len = static_cast<int>(strnlen(s, state->strtab_size - where));
      printf(" %.*s", len, s);
    } else {
      printf(" *");
    }
  }
  printf("\n\n");
  free(stabs);
}

}  // namespace

void show_section_contents(zel* file, zel_section* section, void* ignored) {
  (void)ignored;
  if ((section->flags & SEC_HAS_CONTENTS) == 0 || !section_wanted(section) ||
      section->size == 0)
    return;
  printf("Contents of section %s:\n", section->name);
  unsigned opb = zel_octets_per_byte(file);
  uint8_t* data = read_section_data(file, section, true);
  if (data == nullptr) return;

  zel_vma size = section->size / opb;
  zel_vma start = 0;
  if (opt.start_address != kNoAddress && opt.start_address >= section->vma)
    start = opt.start_address - section->vma;
  zel_vma stop = size;
  if (opt.stop_address != kNoAddress) {
    if (opt.stop_address < section->vma)
      stop = 0;
    else
      stop = std::min<zel_vma>(size, opt.stop_address - section->vma);
  }

  size_t width = trimmed_hex_width(file, section->vma + start);
  size_t w2 = std::max<size_t>(trimmed_hex_width(file, section->vma + stop - 1), 4);
  width = std::max(width, w2);

  const zel_vma step = 16 / opb;
  char buf[32];
  for (zel_vma addr = start; addr < stop; addr += step) {
    zel_sprintf_vma(file, buf, section->vma + addr);
    size_t len = strlen(buf);
    if (len >= width)
      printf(" %s ", buf + (len - width));
    else
      printf(" %0*d%s ", static_cast<int>(width - len), 0, buf);
    zel_vma stop_octet = stop * opb;
    for (zel_vma j = addr * opb; j < addr * opb + 16; ++j) {
      if (j < stop_octet)
        printf("%02x", data[j]);
      else
        printf("  ");
      if ((j & 3) == 3) printf(" ");
    }
    printf(" ");
    for (zel_vma j = addr * opb; j < addr * opb + 16; ++j) {
      if (j >= stop_octet)
        printf(" ");
      else
        printf("%c", data[j] >= ' ' && data[j] <= '~' ? data[j] : '.');
    }
    printf("\n");
  }
  free(data);
}

void show_stabs_pair(zel* file, const char* stab_name, const char* str_name) {
  stabs_pair_state state;
  state.stab_name = stab_name;
  state.str_name = str_name;
  zel_map_over_sections(file, print_stab_entries, &state);
  free(state.strtab);
}
