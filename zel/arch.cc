// Architecture records and their lookups. Only the i386 chain is configured.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "zel/libzel/libzel.h"

namespace {

constexpr zel_arch_info make_i386_record(int bits, unsigned long mach, const char* arch_name,
                                         const char* printable, bool is_default,
                                         const zel_arch_info* next) {
  return zel_arch_info{bits,       bits,      8,         zel_arch_i386, mach,
                       arch_name,  printable, 3,         is_default,    zel_default_compatible,
                       zel_default_scan, next};
}

}  // namespace

const zel_arch_info zel_default_arch_struct = {
    32, 32, 8, zel_arch_unknown, 0, "unknown", "unknown", 2, true,
    zel_default_compatible, zel_default_scan, nullptr};

const zel_arch_info zel_x86_64_arch_intel_syntax =
    make_i386_record(64, zel_mach_x86_64_intel_syntax, "i386:intel", "i386:x86-64:intel",
                     false, nullptr);
const zel_arch_info zel_i386_arch_intel_syntax =
    make_i386_record(32, zel_mach_i386_i386_intel_syntax, "i386:intel", "i386:intel", true,
                     &zel_x86_64_arch_intel_syntax);
const zel_arch_info i8086_arch = make_i386_record(32, zel_mach_i386_i8086, "i8086", "i8086",
                                                  false, &zel_i386_arch_intel_syntax);
const zel_arch_info zel_x86_64_arch =
    make_i386_record(64, zel_mach_x86_64, "i386", "i386:x86-64", false, &i8086_arch);
const zel_arch_info zel_i386_arch =
    make_i386_record(32, zel_mach_i386_i386, "i386", "i386", true, &zel_x86_64_arch);

const zel_arch_info* const zel_archures_list[] = {&zel_i386_arch, nullptr};

const zel_arch_info* zel_lookup_arch(zel_architecture arch, unsigned long mach) {
  for (const zel_arch_info* const* app = zel_archures_list; *app != nullptr; ++app)
    for (const zel_arch_info* ap = *app; ap != nullptr; ap = ap->next)
      if (ap->arch == arch && (ap->mach == mach || (mach == 0 && ap->is_default))) return ap;
  return nullptr;
}

const char* zel_printable_arch_mach(zel_architecture arch, unsigned long mach) {
  if (arch == zel_arch_unknown && mach == 0) return zel_default_arch_struct.printable_name;
  const zel_arch_info* ap = zel_lookup_arch(arch, mach);
  return ap != nullptr ? ap->printable_name : "UNKNOWN!";
}

const zel_arch_info* zel_scan_arch(const char* string) {
  for (const zel_arch_info* const* app = zel_archures_list; *app != nullptr; ++app)
    for (const zel_arch_info* ap = *app; ap != nullptr; ap = ap->next)
      if (ap->scan(ap, string)) return ap;
  return nullptr;
}

const char** zel_arch_list() {
  size_t count = 0;
  for (const zel_arch_info* const* app = zel_archures_list; *app != nullptr; ++app)
    for (const zel_arch_info* ap = *app; ap != nullptr; ap = ap->next) ++count;
  auto** list =
      static_cast<const char**>(zel_malloc2(count + 1, sizeof(const char*)));
  if (list == nullptr) return nullptr;
  const char** out = list;
  for (const zel_arch_info* const* app = zel_archures_list; *app != nullptr; ++app)
    for (const zel_arch_info* ap = *app; ap != nullptr; ap = ap->next) *out++ = ap->printable_name;
  *out = nullptr;
  return list;
}

const zel_arch_info* zel_arch_get_compatible(const zel* a, const zel* b,
                                             bool accept_unknowns) {
  const zel* unknown = nullptr;
  if (a != nullptr && a->arch_info->arch == zel_arch_unknown)
    unknown = a;
  else if (b != nullptr && b->arch_info->arch == zel_arch_unknown)
    unknown = b;
  if (unknown != nullptr) {
    if (accept_unknowns || strcmp(unknown->target->name, "binary") == 0) return unknown->arch_info;
    return nullptr;
  }
  // One file alone has nothing to be compatible with.
  if (a == nullptr || b == nullptr) return nullptr;
  return a->arch_info->compatible(a->arch_info, b->arch_info);
}

const zel_arch_info* zel_default_compatible(const zel_arch_info* a, const zel_arch_info* b) {
  if (a->arch != b->arch) return nullptr;
  if (a->bits_per_word != b->bits_per_word) return nullptr;
  if (a->mach > b->mach) return a;
  if (b->mach > a->mach) return b;
  return a;
}

namespace {

// The legacy numeric suffixes of architecture names.
bool legacy_number(unsigned long number, zel_architecture* arch, unsigned long* mach) {
  struct Row {
    unsigned long number;
    zel_architecture arch;
    unsigned long mach;
  };
  static const Row rows[] = {
      {1, zel_arch_m68k, 1},         {3, zel_arch_m68k, 3},         {4, zel_arch_m68k, 4},
      {5, zel_arch_m68k, 5},         {6, zel_arch_m68k, 6},         {7, zel_arch_m68k, 7},
      {8, zel_arch_m68k, 8},         {68000, zel_arch_m68k, 1},     {68010, zel_arch_m68k, 3},
      {68020, zel_arch_m68k, 4},     {68030, zel_arch_m68k, 5},     {68040, zel_arch_m68k, 6},
      {68060, zel_arch_m68k, 7},     {68332, zel_arch_m68k, 8},     {5200, zel_arch_m68k, 10},
      {5206, zel_arch_m68k, 12},     {5307, zel_arch_m68k, 12},     {5282, zel_arch_m68k, 16},
      {5407, zel_arch_m68k, 18},     {3000, zel_arch_mips, 3000},   {4000, zel_arch_mips, 4000},
      {6000, zel_arch_rs6000, 6000}, {7410, zel_arch_sh, 45},       {7708, zel_arch_sh, 48},
      {7729, zel_arch_sh, 61},       {7750, zel_arch_sh, 64},       {32000, zel_arch_we32k, 32000},
  };
  for (const Row& r : rows) {
    if (r.number == number) {
      *arch = r.arch;
      *mach = r.mach;
      return true;
    }
  }
  return false;
}

}  // namespace

bool zel_default_scan(const zel_arch_info* info, const char* string) {
  if (strcasecmp(string, info->arch_name) == 0 && info->is_default) return true;
  if (strcasecmp(string, info->printable_name) == 0) return true;

  const char* printable_colon = strchr(info->printable_name, ':');
  if (printable_colon == nullptr) {
    size_t n = strlen(info->arch_name);
    if (strncasecmp(string, info->arch_name, n) == 0) {
      const char* rest = string + n;
      if (*rest == ':') ++rest;
      if (strcasecmp(rest, info->printable_name) == 0) return true;
    }
  } else {
    size_t n = static_cast<size_t>(printable_colon - info->printable_name);
    if (strncasecmp(string, info->printable_name, n) == 0 &&
        strcasecmp(string + n, printable_colon + 1) == 0)
      return true;
  }

  // Legacy form: the architecture name followed by a processor number.
  const char* ptr_src = string;
  const char* ptr_tst = info->arch_name;
  while (*ptr_src != '\0' && *ptr_src == *ptr_tst) {
    ++ptr_src;
    ++ptr_tst;
  }
  if (*ptr_src == ':') ++ptr_src;
  if (*ptr_src == '\0') return info->is_default;
  if (!isdigit(static_cast<unsigned char>(*ptr_src))) return false;
  unsigned long number = 0;
  while (isdigit(static_cast<unsigned char>(*ptr_src))) {
    if (number > 100000000ul) return false;  // no legacy number is this long
    number = number * 10 + static_cast<unsigned long>(*ptr_src - '0');
    ++ptr_src;
  }
  zel_architecture arch;
  unsigned long mach;
  if (!legacy_number(number, &arch, &mach)) return false;
  return arch == info->arch && mach == info->mach;
}

void zel_set_arch_info(zel* file, const zel_arch_info* info) { file->arch_info = info; }

bool zel_default_set_arch_mach(zel* file, zel_architecture arch, unsigned long mach) {
  file->arch_info = zel_lookup_arch(arch, mach);
  if (file->arch_info != nullptr) return true;
  file->arch_info = &zel_default_arch_struct;
  zel_set_error(zel_error_bad_value);
  return false;
}

const zel_arch_info* zel_get_arch_info(const zel* file) { return file->arch_info; }
zel_architecture zel_get_arch(const zel* file) { return file->arch_info->arch; }
unsigned long zel_get_mach(const zel* file) { return file->arch_info->mach; }
unsigned int zel_arch_bits_per_byte(const zel* file) {
  return static_cast<unsigned int>(file->arch_info->bits_per_byte);
}
unsigned int zel_arch_bits_per_address(const zel* file) {
  return static_cast<unsigned int>(file->arch_info->bits_per_address);
}
const char* zel_printable_name(const zel* file) { return file->arch_info->printable_name; }

unsigned int zel_arch_mach_octets_per_byte(zel_architecture arch, unsigned long mach) {
  const zel_arch_info* ap = zel_lookup_arch(arch, mach);
  return ap != nullptr ? static_cast<unsigned int>(ap->bits_per_byte / 8) : 1;
}

namespace {

// Whether every configured record counts 8-bit bytes: then every lookup answers 1.
bool only_octets() {
  for (const zel_arch_info* const* app = zel_archures_list; *app != nullptr; ++app)
    for (const zel_arch_info* ap = *app; ap != nullptr; ap = ap->next)
      if (ap->bits_per_byte / 8 != 1) return false;
  return true;
}

// Read before this file's initialisation, it is false and the search is made.
const bool every_record_octets = only_octets();

}  // namespace

unsigned int zel_octets_per_byte(const zel* file) {
  // Asked for every relocation a link applies: the search is made once.
  if (every_record_octets) return 1;
  return zel_arch_mach_octets_per_byte(zel_get_arch(file), zel_get_mach(file));
}
