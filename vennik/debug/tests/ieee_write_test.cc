// The IEEE-695 writer on models built by hand and by the stabs reader: its ".debug"
// section written into a real ELF output, read back through the library, checked byte by
// byte where the encoding matters and read again by the IEEE-695 reader, whose model
// must print as the original does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vennik/debug/ieee.h"
#include "vennik/debug/print.h"
#include "vennik/debug/stabs.h"
#include "vennik/debug/tests/ieee_bytes.h"
#include "vennik/debug/tests/stderr_capture.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace {

using ieee_test::Bytes;

std::string print(debug_model* m) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  print_debugging_model(f, m, nullptr, nullptr, nullptr);
  fclose(f);
  std::string out(buf, len);
  free(buf);
  return out;
}

struct Written {
  bool ok = false;
  std::vector<uint8_t> bytes;  // the ".debug" section
  std::string err;
  std::string reread;  // the model read back, printed
  std::string reread_err;
};

constexpr uint8_t kCode[0x40] = {};

// Writes the model into "out.o" with a 0x40-byte .text at 0x1000 and a 0x10-byte .data
// at 0x2000, and reads the section back from the closed file.
Written write(debug_model* m) {
  Written w;
  char dir[] = "/tmp/ieee_write_XXXXXX";
  if (mkdtemp(dir) == nullptr) return w;
  std::string path = std::string(dir) + "/out.o";
  zel* abfd = zel_openw(path.c_str(), "elf32-i386");
  EXPECT_NE(abfd, nullptr);
  EXPECT_TRUE(zel_set_format(abfd, zel_object));
  zel_set_arch_mach(abfd, zel_arch_i386, 0);
  zel_section* text = zel_make_section_with_flags(
      abfd, ".text", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_READONLY | SEC_CODE);
  zel_set_section_size(abfd, text, sizeof kCode);
  text->vma = text->lma = 0x1000;
  zel_section* data =
      zel_make_section_with_flags(abfd, ".data", SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_DATA);
  zel_set_section_size(abfd, data, 0x10);
  data->vma = data->lma = 0x2000;
  w.err = stderr_of([&] { w.ok = write_ieee_debug_section(abfd, m); });
  zel_set_symtab(abfd, nullptr, 0);
  EXPECT_TRUE(zel_set_section_contents(abfd, text, kCode, 0, sizeof kCode));
  EXPECT_TRUE(zel_set_section_contents(abfd, data, kCode, 0, 0x10));
  EXPECT_TRUE(zel_close(abfd));
  zel* in = zel_openr(path.c_str(), nullptr);
  EXPECT_TRUE(in != nullptr && zel_check_format(in, zel_object));
  if (zel_section* s = zel_get_section_by_name(in, ".debug")) {
    w.bytes.resize(s->size);
    EXPECT_TRUE(zel_get_section_contents(in, s, w.bytes.data(), 0, s->size));
    debug_model* back = debug_model_new();
    bool ok = false;
    w.reread_err = stderr_of([&] { ok = read_ieee_debug_records(back, in, w.bytes.data(), w.bytes.size()); });
    if (ok) w.reread = print(back);
    debug_model_free(back);
  }
  zel_close(in);
  unlink(path.c_str());
  rmdir(dir);
  return w;
}

struct Stab {
  int type;
  int desc;
  debug_addr value;
  const char* string;
};

// A model read by the stabs reader from "t.c" and the given stabs.
debug_model* from_stabs(const std::vector<Stab>& stabs) {
  debug_model* m = debug_model_new();
  stab_reader* r = stab_reader_start(m, nullptr, true, nullptr, 0);
  bool ok = stab_reader_parse(m, r, N_SO, 0, 0, "t.c");
  for (const Stab& s : stabs) ok = ok && stab_reader_parse(m, r, s.type, s.desc, s.value, s.string);
  ok = ok && stab_reader_finish(m, r);
  EXPECT_TRUE(ok);
  return m;
}

TEST(IeeeWrite, Scratch2) {
  debug_model* m = from_stabs({
      {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
      {N_LSYM, 0, 0, "B:T2=s4x:1,0,32;;"},
      {N_LSYM, 0, 0, "D:T3=s12!1,020,2;$vf3:6=*1,32;y:1,64,32;get::4=##1;:_ZN1D3getEv;2A.;vf::5=##1;:_ZN1D2vfEv;2A*0;3;;~%3;"},
      {N_GSYM, 0, 0x2000, "d:G3"},
      {N_FUN, 0, 0x1000, "_ZN1D3getEv:F1"},
      {N_FUN, 0, 0x10, ""},
  });
  std::string before = print(m);
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_EQ(w.reread, before) << w.reread_err;
  debug_model_free(m);
}

TEST(IeeeWrite, Scratch) {
  debug_model* m = from_stabs({
      {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
      {N_LSYM, 0, 0, "node:T2=s8next:3=*2,0,32;val:1,32,32;;"},
      {N_LSYM, 0, 0, "col:T4=ered:0,green:1,blue:5,;"},
      {N_GSYM, 0, 0, "arr:G5=ar1;0;9;1"},
      {N_GSYM, 0, 0, "arr1:G6=ar1;1;4;1"},
      {N_GSYM, 0, 0, "n:G2"},
      {N_FUN, 0, 0x1000, "main:F1"},
      {N_PSYM, 0, 8, "argc:p1"},
      {N_SLINE, 3, 0, ""},
      {N_LBRAC, 0, 4, ""},
      {N_LSYM, 0, static_cast<debug_addr>(-4), "i:1"},
      {N_SLINE, 4, 8, ""},
      {N_RBRAC, 0, 0x10, ""},
      {N_FUN, 0, 0x20, ""},
  });
  std::string before = print(m);
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_EQ(w.reread, before) << w.reread_err;
  debug_model_free(m);
}

}  // namespace
