// The i386 opcode tables. The rows live in tables/*.def, one file per table, each row
// naming its group and key; the tables are laid out from them at compile time, and a row
// out of range or listed twice stops the build. Rows a file does not list are "(bad)".
#include <array>

#include "disassembler/i386_state.h"

namespace ixo::i386 {
namespace {

struct keyed_row {
  int group;
  int key;
  opcode_entry entry;
};

constexpr opcode_entry kBad = {"(bad)", {}};

// Not constexpr: reaching it while a table is laid out is a compile-time error.
inline void table_row_out_of_place() {}

template <size_t Groups, size_t Rows, size_t N>
constexpr table<Groups, Rows> place(const keyed_row (&rows)[N]) {
  table<Groups, Rows> t{};
  std::array<std::array<bool, Rows>, Groups> seen{};
  for (auto& g : t)
    for (auto& e : g) e = kBad;
  for (const keyed_row& r : rows) {
    if (r.group < 0 || static_cast<size_t>(r.group) >= Groups || r.key < 0 ||
        static_cast<size_t>(r.key) >= Rows || seen[r.group][r.key])
      table_row_out_of_place();
    seen[r.group][r.key] = true;
    t[r.group][r.key] = r.entry;
  }
  return t;
}

#define S(fn, mode) opcode_slot{fn, m_##mode}
#define S0(fn) opcode_slot{fn, 0}
#define SF(fn, mode, flags) opcode_slot{fn, m_##mode | (flags)}
#define MARK(mode) opcode_slot{nullptr, m_##mode}
#define NONE opcode_slot{nullptr, 0}
#define ROW(group, key, tmpl, ...) keyed_row{group, key, opcode_entry{tmpl, {__VA_ARGS__}}},
#define REF(group, key, kind, index) \
  keyed_row{group, key, opcode_entry{nullptr, {{nullptr, KIND_##kind}, {nullptr, index}}}},
#define FGREF(group, key, fgroup) \
  keyed_row{group, key, opcode_entry{nullptr, {{nullptr, fgroup}}}},

constexpr keyed_row onebyte_rows[] = {
#include "disassembler/tables/onebyte.def"
};
constexpr keyed_row twobyte_rows[] = {
#include "disassembler/tables/twobyte.def"
};
constexpr keyed_row reg_rows[] = {
#include "disassembler/tables/reg_groups.def"
};
constexpr keyed_row prefix_rows[] = {
#include "disassembler/tables/prefix_groups.def"
};
constexpr keyed_row x86_64_rows[] = {
#include "disassembler/tables/x86_64_groups.def"
};
constexpr keyed_row three_byte_rows[] = {
#include "disassembler/tables/three_byte_groups.def"
};
constexpr keyed_row mod_rows[] = {
#include "disassembler/tables/mod_groups.def"
};
constexpr keyed_row rm_rows[] = {
#include "disassembler/tables/rm_groups.def"
};
constexpr keyed_row float_reg_rows[] = {
#include "disassembler/tables/float_reg.def"
};

#undef ROW
#undef REF
#undef FGREF

struct float_mem_row {
  int opcode;
  int reg;
  const char* tmpl;
  int mode;
};
#define FMEM(opcode, reg, tmpl, mode) float_mem_row{opcode, reg, tmpl, m_##mode},
constexpr float_mem_row float_mem_rows[] = {
#include "disassembler/tables/float_mem.def"
};
#undef FMEM

struct text_row {
  int group;
  int key;
  const char* text;
};
#define FGRP(group, key, text) text_row{group, key, text},
constexpr text_row fgrp_rows[] = {
#include "disassembler/tables/float_groups.def"
};
#undef FGRP
#define SUFFIX(key, text) text_row{0, key, text},
constexpr text_row suffix_rows[] = {
#include "disassembler/tables/suffix_3dnow.def"
};
#undef SUFFIX

template <size_t Groups, size_t Rows, size_t N>
constexpr std::array<std::array<const char*, Rows>, Groups> place_texts(
    const text_row (&rows)[N], const char* empty) {
  std::array<std::array<const char*, Rows>, Groups> t{};
  for (auto& g : t)
    for (auto& e : g) e = empty;
  for (const text_row& r : rows) {
    if (r.group < 0 || static_cast<size_t>(r.group) >= Groups || r.key < 0 ||
        static_cast<size_t>(r.key) >= Rows || t[r.group][r.key] != empty)
      table_row_out_of_place();
    t[r.group][r.key] = r.text;
  }
  return t;
}

// Has-ModRM flags, one text per high nibble of the opcode byte.
constexpr std::array<uint8_t, 256> modrm_flags(const char* const (&lines)[16]) {
  std::array<uint8_t, 256> f{};
  for (int hi = 0; hi < 16; ++hi)
    for (int lo = 0; lo < 16; ++lo) f[hi * 16 + lo] = lines[hi][lo] == '1';
  return f;
}

constexpr const char* kOnebyteModrm[16] = {
    "1111000011110000", "1111000011110000", "1111000011110000", "1111000011110000",
    "0000000000000000", "0000000000000000", "0011000001010000", "0000000000000000",
    "1111111111111111", "0000000000000000", "0000000000000000", "0000000000000000",
    "1100111100000000", "1111000011111111", "0000000000000000", "0000001100000011",
};
constexpr const char* kTwobyteModrm[16] = {
    "1111000000000101", "1111111111111111", "1111111011111111", "0000000010100000",
    "1111111111111111", "1111111111111111", "1111111111111111", "1111111011111111",
    "0000000000000000", "1111111111111111", "0001111100011111", "1111111110111111",
    "1111111100000000", "1111111111111111", "1111111111111111", "1111111111111110",
};

constexpr std::array<const char*, 64> float_mem_texts() {
  std::array<const char*, 64> t{};
  for (const float_mem_row& r : float_mem_rows) t[(r.opcode - 0xd8) * 8 + r.reg] = r.tmpl;
  return t;
}
constexpr std::array<uint8_t, 64> float_mem_modes() {
  std::array<uint8_t, 64> t{};
  for (const float_mem_row& r : float_mem_rows)
    t[(r.opcode - 0xd8) * 8 + r.reg] = static_cast<uint8_t>(r.mode);
  return t;
}
static_assert(sizeof float_mem_rows / sizeof float_mem_rows[0] == 64);

}  // namespace

constexpr std::array<opcode_entry, 256> dis386 = place<1, 256>(onebyte_rows)[0];
constexpr std::array<opcode_entry, 256> dis386_twobyte = place<1, 256>(twobyte_rows)[0];
constexpr std::array<uint8_t, 256> onebyte_has_modrm = modrm_flags(kOnebyteModrm);
constexpr std::array<uint8_t, 256> twobyte_has_modrm = modrm_flags(kTwobyteModrm);
constexpr table<28, 8> reg_table = place<28, 8>(reg_rows);
constexpr table<102, 4> prefix_table = place<102, 4>(prefix_rows);
constexpr table<28, 2> x86_64_table = place<28, 2>(x86_64_rows);
constexpr table<6, 256> three_byte_table = place<6, 256>(three_byte_rows);
constexpr table<55, 2> mod_table = place<55, 2>(mod_rows);
constexpr table<8, 8> rm_table = place<8, 8>(rm_rows);
constexpr std::array<const char*, 64> float_mem = float_mem_texts();
constexpr std::array<uint8_t, 64> float_mem_mode = float_mem_modes();
constexpr table<8, 8> float_reg = place<8, 8>(float_reg_rows);
constexpr std::array<std::array<const char*, 8>, 9> fgrps = place_texts<9, 8>(fgrp_rows, "(bad)");
constexpr std::array<const char*, 256> Suffix3DNow = place_texts<1, 256>(suffix_rows, nullptr)[0];
constexpr std::array<const char*, 8> simd_cmp_op = {"eq", "lt", "le", "unord",
                                                    "neq", "nlt", "nle", "ord"};

}  // namespace ixo::i386
