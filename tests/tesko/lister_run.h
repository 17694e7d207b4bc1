// Runs one of the listers (tesko, size, strings, vexil) under its own name, so that its
// messages begin with that name, and compares tables of cases exactly. Shared by the
// whole-program tests of the four listers, with a maker of small archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.h"

namespace lister_test {

inline ixo::test::RunResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                                     const std::string& input = "", const std::string& cwd = "") {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path(tool);
  spec.argv0 = tool;
  spec.args = args;
  spec.input = input;
  spec.cwd = cwd;
  return ixo::test::run(spec);
}

// Each case runs in its own scratch directory; "{dir}" and "{fixtures}" are expanded in
// the arguments, the input and the expected texts.
inline void expect_tool_cases(const std::string& tool,
                              const std::vector<ixo::test::ProgramCase>& cases,
                              void (*prepare)(const ixo::test::ScratchDir&) = nullptr) {
  ixo::test::expect_cases(ixo::test::program_path(tool), cases, {.argv0 = tool, .prepare = prepare});
}

// An archive without a symbol index holding the given members (name, contents); names
// must fit the 15 characters of a short member name.
inline std::string make_archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "!<arch>\n";
  for (const auto& [name, contents] : members) {
    char header[61];
    snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", (name + "/").c_str(), "0",
             "0", "0", "644", contents.size());
    out += std::string(header, 60);
    out += contents;
    if (contents.size() % 2 != 0) out += '\n';
  }
  return out;
}

// The little-endian number of `n` bytes at `at`.
inline uint32_t le_field(const std::string& bytes, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// A copy of a little-endian ELF32 file whose named section's header claims `size` bytes.
inline std::string with_section_size(std::string elf, const std::string& name, uint32_t size) {
  auto get = [&](size_t at, size_t n) { return le_field(elf, at, n); };
  uint32_t shoff = get(0x20, 4), shentsize = get(0x2e, 2), shnum = get(0x30, 2);
  uint32_t strtab = get(shoff + get(0x32, 2) * shentsize + 0x10, 4);
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t h = shoff + i * shentsize;
    if (name != elf.c_str() + strtab + get(h, 4)) continue;
    for (int b = 0; b < 4; ++b) elf[h + 0x14 + b] = static_cast<char>(size >> (8 * b));
    return elf;
  }
  ADD_FAILURE() << "no section " << name;
  return elf;
}

// A copy of a little-endian ELF32 file whose symbol `name` (of the static table) has the
// binding `bind`, for bindings the assemblers here cannot be asked for by name.
inline std::string with_symbol_binding(std::string elf, const std::string& name, unsigned bind) {
  auto get = [&](size_t at, size_t n) { return le_field(elf, at, n); };
  uint32_t shoff = get(0x20, 4), shentsize = get(0x2e, 2), shnum = get(0x30, 2);
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t h = shoff + i * shentsize;
    if (get(h + 4, 4) != 2) continue;  // SHT_SYMTAB
    uint32_t start = get(h + 0x10, 4), end = start + get(h + 0x14, 4);
    uint32_t strtab = get(shoff + get(h + 0x18, 4) * shentsize + 0x10, 4);
    for (uint32_t at = start; at + 16 <= end; at += 16) {
      if (name != elf.c_str() + strtab + get(at, 4)) continue;
      elf[at + 12] = static_cast<char>((bind << 4) | (elf[at + 12] & 0xf));
      return elf;
    }
  }
  ADD_FAILURE() << "no symbol " << name;
  return elf;
}

inline std::string fixture_bytes(const std::string& name) {
  return ixo::test::read_file(ixo::test::fixture_path(name));
}

}  // namespace lister_test
