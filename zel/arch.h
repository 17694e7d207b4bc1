// Architecture records: the processor family and variant a file's code is for.
#pragma once

#include <cstdint>

// Describes processor variants as constant records and declares the functions that find a record
// and tie it to a file. A record is looked up by an architecture number together with a machine
// number, and records are linked through `next` into chains whose heads stand in one list. A
// record also carries its own `compatible` and `scan` functions, so a family can bring its own
// rules for both.
struct zel;

// Architecture numbers. The values of unknown, obscure, m68k, i960, mips, i386, we32k,
// rs6000 and sh are fixed by the formats' users; the others are this library's own.
enum zel_architecture : int {
  // Being zero, this is what a zero-filled field reads as.
  zel_arch_unknown = 0,
  zel_arch_obscure = 1,
  zel_arch_m68k = 2,
  zel_arch_vax = 3,
  zel_arch_i960 = 4,
  zel_arch_or32 = 5,
  zel_arch_sparc = 6,
  zel_arch_spu = 7,
  zel_arch_mips = 8,
  zel_arch_i386 = 9,
  zel_arch_we32k = 10,
  zel_arch_tahoe = 11,
  zel_arch_i860 = 12,
  zel_arch_i370 = 13,
  zel_arch_romp = 14,
  zel_arch_convex = 15,
  zel_arch_m88k = 16,
  zel_arch_m98k = 17,
  zel_arch_pyramid = 18,
  zel_arch_h8300 = 19,
  zel_arch_pdp11 = 20,
  zel_arch_powerpc = 21,
  zel_arch_rs6000 = 22,
  zel_arch_hppa = 23,
  zel_arch_d10v = 24,
  zel_arch_d30v = 25,
  zel_arch_dlx = 26,
  zel_arch_m68hc11 = 27,
  zel_arch_m68hc12 = 28,
  zel_arch_z8k = 29,
  zel_arch_h8500 = 30,
  zel_arch_sh = 31,
  zel_arch_alpha = 32,
  zel_arch_arm = 33,
  zel_arch_ns32k = 34,
  zel_arch_w65 = 35,
  zel_arch_tic30 = 36,
  zel_arch_tic4x = 37,
  zel_arch_tic54x = 38,
  zel_arch_tic80 = 39,
  zel_arch_v850 = 40,
  zel_arch_arc = 41,
  zel_arch_m32c = 42,
  zel_arch_m32r = 43,
  zel_arch_mn10200 = 44,
  zel_arch_mn10300 = 45,
  zel_arch_fr30 = 46,
  zel_arch_frv = 47,
  zel_arch_mcore = 48,
  zel_arch_ia64 = 49,
  zel_arch_ip2k = 50,
  zel_arch_iq2000 = 51,
  zel_arch_mt = 52,
  zel_arch_pj = 53,
  zel_arch_avr = 54,
  zel_arch_bfin = 55,
  zel_arch_cr16 = 56,
  zel_arch_cr16c = 57,
  zel_arch_crx = 58,
  zel_arch_cris = 59,
  zel_arch_s390 = 60,
  zel_arch_score = 61,
  zel_arch_openrisc = 62,
  zel_arch_mmix = 63,
  zel_arch_xstormy16 = 64,
  zel_arch_msp430 = 65,
  zel_arch_xc16x = 66,
  zel_arch_xtensa = 67,
  zel_arch_maxq = 68,
  zel_arch_z80 = 69,
  // One above the highest number in use (z80, 69). The values are written out, so a family added
  // at 70 needs this one raised by hand.
  zel_arch_last = 70,
};

// Machine numbers of the i386 chain (what the disassembler switches on).
constexpr unsigned long zel_mach_i386_i386 = 1;
constexpr unsigned long zel_mach_i386_i8086 = 2;
// Intel syntax has machine numbers of its own, so the choice travels with `mach`: 1 and 3 are both
// i386, 64 and 65 both x86-64.
constexpr unsigned long zel_mach_i386_i386_intel_syntax = 3;
constexpr unsigned long zel_mach_x86_64 = 64;
constexpr unsigned long zel_mach_x86_64_intel_syntax = 65;

// The instances declared below are const objects: share them by pointer and never write to them
// through a cast.
struct zel_arch_info {
  int bits_per_word;
  int bits_per_address;
  int bits_per_byte;
  zel_architecture arch;
  // Counts within `arch`, so compare or look up the two together.
  unsigned long mach;
  const char* arch_name;
  const char* printable_name;
  unsigned int section_align_power;
  bool is_default;
  const zel_arch_info* (*compatible)(const zel_arch_info*, const zel_arch_info*);
  bool (*scan)(const zel_arch_info*, const char*);
  const zel_arch_info* next;
};

extern const zel_arch_info zel_default_arch_struct;
extern const zel_arch_info zel_i386_arch;
extern const zel_arch_info zel_x86_64_arch;
extern const zel_arch_info i8086_arch;
extern const zel_arch_info zel_i386_arch_intel_syntax;
extern const zel_arch_info zel_x86_64_arch_intel_syntax;
// The chains of every configured architecture, ending in null.
extern const zel_arch_info* const zel_archures_list[];

const zel_arch_info* zel_lookup_arch(zel_architecture arch, unsigned long mach);
const char* zel_printable_arch_mach(zel_architecture arch, unsigned long mach);
const zel_arch_info* zel_scan_arch(const char* string);
const char** zel_arch_list();
const zel_arch_info* zel_arch_get_compatible(const zel* a, const zel* b, bool accept_unknowns);
// Has the type of the record's `compatible` member, as zel_default_scan has that of `scan`, so a
// record can point straight at it.
const zel_arch_info* zel_default_compatible(const zel_arch_info* a, const zel_arch_info* b);
bool zel_default_scan(const zel_arch_info* info, const char* string);
void zel_set_arch_info(zel* file, const zel_arch_info* info);
// Takes the same arguments as zel_set_arch_mach below, but does the work itself instead of
// dispatching. zel_set_arch_info takes a finished record and returns no status.
bool zel_default_set_arch_mach(zel* file, zel_architecture arch, unsigned long mach);
// Dispatches to the file's vector (`_zel_set_arch_mach`).
bool zel_set_arch_mach(zel* file, zel_architecture arch, unsigned long mach);
const zel_arch_info* zel_get_arch_info(const zel* file);
zel_architecture zel_get_arch(const zel* file);
unsigned long zel_get_mach(const zel* file);
unsigned int zel_arch_bits_per_byte(const zel* file);
unsigned int zel_arch_bits_per_address(const zel* file);
const char* zel_printable_name(const zel* file);
// Needs no file, unlike zel_octets_per_byte.
unsigned int zel_arch_mach_octets_per_byte(zel_architecture arch, unsigned long mach);
unsigned int zel_octets_per_byte(const zel* file);
