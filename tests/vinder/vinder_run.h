// Runs vinder under the name "vinder", so that its messages begin with that name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace vinder_test {

inline ixo::test::RunResult run_vinder(const std::vector<std::string>& args,
                                       const std::string& cwd = "",
                                       const std::map<std::string, std::string>& env = {}) {
  ixo::test::RunSpec spec;
  spec.program = ixo::test::program_path("vinder");
  spec.argv0 = "vinder";
  spec.args = args;
  spec.cwd = cwd;
  spec.env = env;
  spec.unset_env = {"VINDEREMULATION", "IXOTARGET"};
  return ixo::test::run(spec);
}

inline void expect_vinder_cases(const std::vector<ixo::test::ProgramCase>& cases) {
  ixo::test::expect_cases(ixo::test::program_path("vinder"), cases, {.argv0 = "vinder"});
}

inline std::string fixture(const std::string& name) { return ixo::test::fixture_path(name); }

// Runs another program (a linked test program, clang, a peer tool).
inline ixo::test::RunResult run_program(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const std::string& cwd = "",
                                        const std::map<std::string, std::string>& env = {}) {
  ixo::test::RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.cwd = cwd;
  spec.env = env;
  return ixo::test::run(spec);
}

// Writes `yaml` as in.yaml in `dir` and makes in.o of it with yaml2obj; whether it did.
inline bool make_object(const ixo::test::ScratchDir& dir, const std::string& yaml) {
  ixo::test::RunResult y =
      run_program("/usr/bin/yaml2obj", {dir.write("in.yaml", yaml), "-o", dir.file("in.o")});
  EXPECT_EQ(y.status, 0) << y.err;
  return y.status == 0;
}

// Assembles `source` as NAME.s in `dir` with our assembler, or with clang for what ours
// does not write; the object's path.
inline std::string assemble(const ixo::test::ScratchDir& dir, const std::string& name,
                            const std::string& source, bool with_clang = false) {
  std::string object = dir.file(name + ".o");
  std::string src = dir.write(name + ".s", source);
  ixo::test::RunResult r =
      with_clang ? run_program("/usr/bin/clang", {"-m32", "-c", "-o", object, src})
                 : run_program(ixo::test::program_path("as"), {"-o", object, src});
  EXPECT_EQ(r.status, 0) << r.err;
  return object;
}

// Symbol name -> value, from llvm-readobj.
inline std::map<std::string, std::string> symbols_of(const std::string& file) {
  std::map<std::string, std::string> out;
  std::istringstream in(run_program("/usr/bin/llvm-readobj", {"--symbols", file}).out);
  std::string line, name;
  while (std::getline(in, line)) {
    size_t p;
    if ((p = line.find("Name: ")) != std::string::npos) {
      name = line.substr(p + 6);
      name = name.substr(0, name.find(" ("));
    } else if ((p = line.find("Value: ")) != std::string::npos && !name.empty()) {
      out[name] = line.substr(p + 7);
    }
  }
  return out;
}

// The value of one symbol of `file` (0 when it has none of that name).
inline uint32_t symbol_value(const std::string& file, const std::string& name) {
  auto syms = symbols_of(file);
  auto it = syms.find(name);
  return it == syms.end() ? 0 : static_cast<uint32_t>(std::stoul(it->second, nullptr, 16));
}

// The little-endian value of `n` bytes at `at`.
inline uint32_t get(const std::string& bytes, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return v;
}

// A section of an ELF file: its address and its contents (both empty when it has none).
struct elf_section {
  uint32_t address = 0;
  std::string bytes;
};

// The section `name` of an ELF file.
inline elf_section section_of(const std::string& elf, const std::string& name) {
  uint32_t shoff = get(elf, 0x20, 4), shentsize = get(elf, 0x2e, 2), shnum = get(elf, 0x30, 2);
  uint32_t names = get(elf, shoff + get(elf, 0x32, 2) * shentsize + 16, 4);
  for (uint32_t i = 0; i < shnum; ++i) {
    size_t hdr = shoff + i * shentsize;
    if (elf.compare(names + get(elf, hdr, 4), name.size() + 1, name.c_str(), name.size() + 1) == 0)
      return {get(elf, hdr + 12, 4), elf.substr(get(elf, hdr + 16, 4), get(elf, hdr + 20, 4))};
  }
  return {};
}

// The contents of the section `name` of an ELF file.
inline std::string section_contents(const std::string& elf, const std::string& name) {
  return section_of(elf, name).bytes;
}

}  // namespace vinder_test
