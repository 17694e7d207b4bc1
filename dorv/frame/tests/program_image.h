// A stopped program for the frame tests: a register cache and a memory image that the
// frame chain reads in place of the target stack. Memory comes from byte arrays, from a
// program file's loadable sections, or from a stack captured by the capture fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "dorv/arch/tests/arch_env.h"
#include "dorv/frame/frame.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/block.h"
#include "dorv/value/regcache.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace ixo::dorv::test {

class ProgramImage {
 public:
  ProgramImage() {
    init_architecture();
    regs_ = regcache_xmalloc_live(current_dorvarch);
    for (int i = 0; i < dorvarch_num_regs(current_dorvarch); i++) regcache_raw_supply(regs_, i, nullptr);
    saved_ = frame_target;
    current() = this;
    frame_target = &ops;
    reinit_frame_cache();
  }
  ~ProgramImage() {
    reinit_frame_cache();
    frame_target = saved_;
    current() = nullptr;
    regcache_xfree(regs_);
    if (loaded_) free_all_objfiles();
  }
  ProgramImage(const ProgramImage&) = delete;
  ProgramImage& operator=(const ProgramImage&) = delete;

  regcache* regs() { return regs_; }
  void map(CORE_ADDR addr, std::vector<unsigned char> bytes) { regions_[addr] = std::move(bytes); }
  void put32(CORE_ADDR addr, uint32_t value) {
    unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    ASSERT_EQ(write(addr, b, 4), 0) << std::hex << addr;
  }
  uint32_t get32(CORE_ADDR addr) {
    unsigned char b[4] = {};
    read(addr, b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  void set(int regnum, ULONGEST value) {
    unsigned char buf[MAX_REGISTER_SIZE] = {};
    store_unsigned_integer(buf, register_size(current_dorvarch, regnum), value);
    regcache_raw_supply(regs_, regnum, buf);
    reinit_frame_cache();
  }
  ULONGEST reg(int regnum) {
    ULONGEST v;
    regcache_raw_read_unsigned(regs_, regnum, &v);
    return v;
  }
  // Symbols and loadable sections of a program file.
  void load_program(const std::string& path) {
    objfile* objf = symbol_file_add(path.c_str(), 0, nullptr, 1, 0);
    ASSERT_NE(objf, nullptr) << path;
    loaded_ = true;
    zel* file = objf->ozel;
    for (zel_section* s = file->sections; s != nullptr; s = s->next) {
      if ((s->flags & SEC_LOAD) == 0 || s->size == 0) continue;
      std::vector<unsigned char> bytes(s->size);
      ASSERT_TRUE(zel_get_section_contents(file, s, bytes.data(), 0, s->size)) << s->name;
      map(s->vma, std::move(bytes));
    }
    reinit_frame_cache();
  }
  // The registers and stack that the capture fixture wrote.
  void load_capture(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    uint32_t words[10];
    ASSERT_EQ(fread(words, 4, 10, f), 10u);
    for (int i = 0; i < 10; i++) set(i, words[i]);
    for (;;) {
      uint32_t start, len;
      ASSERT_EQ(fread(&start, 4, 1, f), 1u);
      ASSERT_EQ(fread(&len, 4, 1, f), 1u);
      if (len == 0) break;
      std::vector<unsigned char> bytes(len);
      ASSERT_EQ(fread(bytes.data(), 1, len, f), len);
      map(start, std::move(bytes));
    }
    fclose(f);
    reinit_frame_cache();
  }

  int read(CORE_ADDR addr, unsigned char* buf, int len) {
    for (int i = 0; i < len; i++) {
      unsigned char* b = byte_at(addr + i);
      if (b == nullptr) return 5;
      buf[i] = *b;
    }
    return 0;
  }
  int write(CORE_ADDR addr, const unsigned char* buf, int len) {
    for (int i = 0; i < len; i++) {
      unsigned char* b = byte_at(addr + i);
      if (b == nullptr) return 5;
      *b = buf[i];
    }
    return 0;
  }

  // The name of the function around a frame's code address, or "??".
  static std::string function_of(frame_info* fi) {
    const char* name = nullptr;
    if (!find_pc_partial_function(get_frame_address_in_block(fi), &name, nullptr, nullptr) || name == nullptr)
      return "??";
    return name;
  }
  // The function names of the chain from the current frame outwards.
  static std::vector<std::string> backtrace() {
    std::vector<std::string> names;
    for (frame_info* fi = get_current_frame(); fi != nullptr && names.size() < 64; fi = get_prev_frame(fi))
      names.push_back(function_of(fi));
    return names;
  }

  frame_target_ops ops = {
      [] { return 1; },
      [] { return 1; },
      [] { return 1; },
      [] { return current()->regs_; },
      [](CORE_ADDR a, unsigned char* b, int n) { return current()->read(a, b, n); },
      [](CORE_ADDR a, unsigned char* b, int n) { return current()->read(a, b, n); },
      [](CORE_ADDR a, const unsigned char* b, int n) { return current()->write(a, b, n); },
  };

 private:
  static ProgramImage*& current() {
    static ProgramImage* image = nullptr;
    return image;
  }
  unsigned char* byte_at(CORE_ADDR addr) {
    auto it = regions_.upper_bound(addr);
    if (it == regions_.begin()) return nullptr;
    --it;
    if (addr - it->first >= it->second.size()) return nullptr;
    return &it->second[addr - it->first];
  }

  regcache* regs_ = nullptr;
  const frame_target_ops* saved_ = nullptr;
  std::map<CORE_ADDR, std::vector<unsigned char>> regions_;
  bool loaded_ = false;
};

// The address a minimal symbol of the loaded program names; a failure, and 0, when
// there is none.
inline CORE_ADDR symbol_address(const char* name) {
  minimal_symbol* m = lookup_minimal_symbol(name, nullptr, nullptr);
  EXPECT_NE(m, nullptr) << name;
  return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
}

// Runs the capture fixture in MODE and gives the image's path.
inline std::string run_capture(const std::string& program, const std::string& mode) {
  std::string out = ::testing::TempDir() + "/" + program + "_" + mode + "_" + std::to_string(getpid()) + ".img";
  std::string cmd = std::string(IXO_FIXTURE_DIR) + "/" + program + " " + out + " " + mode;
  EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
  return out;
}

}  // namespace ixo::dorv::test
