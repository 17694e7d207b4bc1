// The stabs writer on hand-built models: the entries and string table in bytes, type
// numbering and its caches, structs, blocks and lines, and its failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vennik/debug/debug.h"
#include "vennik/debug/stabs_write.h"
#include "vennik/debug/tests/stderr_capture.h"
#include "zel/zel.h"

namespace {

// Hands a model to the stabs writer, decodes the symbol and string buffers it returns, and
// compares the result with a list of expected stabs. The tests go through one helper, which opens
// a temporary output, captures stderr, cuts the symbol bytes into twelve-byte entries and looks up
// each entry's string by its offset. The header entry is kept apart with only its value stored, so
// the expected lists begin at the first N_SO.
struct Entry {
  int type;
  int desc;
  uint32_t value;
  std::string string;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this through argument-dependent lookup when a comparison fails, so it has to
// stay in the same namespace as Entry.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.type << ", " << e.desc << ", " << e.value << ", \"" << e.string << "\"}";
}

// The error text is set whether or not the write succeeds; the entries, strings and header value
// are filled only when it does.
struct Written {
  bool ok = false;
  std::vector<Entry> entries;
  std::string strings;
  uint32_t header_value = 0;
  std::string err;
};

// The top byte is widened before the shift because a promoted int can't hold, say, 0xff shifted by
// 24. Bytes fc ff ff ff give 0xfffffffc.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Writes the model for an ELF output named "out.o"; the entries after the header.
Written write(debug_model* m) {
  // mkstemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/stabs_write_XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  zel* file = zel_openw(path, "elf32-i386");
  EXPECT_NE(file, nullptr);
  // The writer puts this name in the first N_SO and in its warnings. Fixing it keeps the random
  // temporary path out of the expected text.
  file->filename = "out.o";
  Written w;
  uint8_t* syms = nullptr;
  uint8_t* strs = nullptr;
  size_t nsyms = 0, nstrs = 0;
  w.err = stderr_of([&] {
    w.ok = write_stabs_in_sections_debugging_info(file, m, &syms, &nsyms, &strs, &nstrs);
  });
  if (w.ok) {
    EXPECT_EQ(nsyms % 12, 0u);
    // The table contains NUL bytes between strings, so it is copied by length.
    w.strings.assign(reinterpret_cast<char*>(strs), nstrs);
    w.header_value = le32(syms + 8);
    // Starts at 12 to step over the header. Within an entry, the string offset is at byte 0, the
    // type at 4, the desc at 6 and the value at 8; offset 0 stands for no string.
    for (size_t at = 12; at < nsyms; at += 12) {
      const uint8_t* e = syms + at;
      uint32_t strx = le32(e);
      w.entries.push_back({e[4], e[6] | e[7] << 8, le32(e + 8),
                           strx ? std::string(w.strings.c_str() + strx) : std::string()});
    }
    free(syms);
    free(strs);
  }
  unlink(path);
  return w;
}

constexpr int N_GSYM = 0x20, N_FUN = 0x24, N_SLINE = 0x44, N_SO = 0x64, N_LSYM = 0x80,
              N_SOL = 0x84, N_LBRAC = 0xc0, N_RBRAC = 0xe0;

TEST(StabsWrite, AnEmptyModel) {
  debug_model* m = debug_model_new();
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_EQ(w.entries, (std::vector<Entry>{{N_SO, 0, 0, "out.o"}, {N_SO, 0, 0, ""}}));
  // One leading NUL makes offset 0 the empty string, then "out.o" and its terminator follow: 1 + 5
  // + 1 = 7 bytes, the size the header value must report. The explicit length keeps the embedded
  // NULs.
  EXPECT_EQ(w.strings, std::string("\0out.o\0", 7));
  EXPECT_EQ(w.header_value, 7u);
  debug_model_free(m);
}

TEST(StabsWrite, TypeNumbersAndTheirCaches) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  debug_type* i4 = debug_make_int_type(m, 4, false);
  ASSERT_NE(debug_name_type(m, "int", i4), nullptr);
  // A separate int object of the same size and signedness must reuse number 1, so the stab refers
  // to it without a second definition.
  ASSERT_NE(debug_name_type(m, "alsoint", debug_make_int_type(m, 4, false)), nullptr);
  ASSERT_NE(debug_name_type(m, "uchar", debug_make_int_type(m, 1, true)), nullptr);
  ASSERT_NE(debug_name_type(m, "ull", debug_make_int_type(m, 8, true)), nullptr);
  debug_field* fields[] = {debug_make_field(m, "a", i4, 0, 32, DEBUG_VISIBILITY_PUBLIC),
                           debug_make_field(m, "b", i4, 32, 32, DEBUG_VISIBILITY_PUBLIC), nullptr};
  debug_type* s = debug_make_struct_type(m, true, 8, fields);
  ASSERT_NE(debug_name_type(m, "pair", s), nullptr);
  ASSERT_TRUE(debug_record_variable(m, "p", debug_make_pointer_type(m, i4), DEBUG_GLOBAL, 0x10));
  // The first pointer variable defines number 5 as "*1"; this one must come out as a bare
  // reference to 5.
  ASSERT_TRUE(debug_record_variable(m, "q", debug_make_pointer_type(m, i4), DEBUG_GLOBAL, 0x14));
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_EQ(w.entries, (std::vector<Entry>{
                           {N_SO, 0, 0, "out.o"},
                           {N_SOL, 0, 0, "a.c"},
                           {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
                           {N_LSYM, 0, 0, "alsoint:t1"},
                           {N_LSYM, 0, 0, "uchar:t2=r2;0;255;"},
                           {N_LSYM, 0, 0, "ull:t3=r3;0;01777777777777777777777;"},
                           {N_LSYM, 0, 0, "pair:t4=s8a:1,0,32;b:1,32,32;;"},
                           {N_GSYM, 0, 0x10, "p:G5=*1"},
                           {N_GSYM, 0, 0x14, "q:G5"},
                           {N_SO, 0, 0, ""},
                       }));
  debug_model_free(m);
}

TEST(StabsWrite, FunctionsBlocksAndLines) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  debug_type* i4 = debug_make_int_type(m, 4, false);
  ASSERT_NE(debug_name_type(m, "int", i4), nullptr);
  ASSERT_TRUE(debug_record_function(m, "main", i4, true, 0x100));
  ASSERT_TRUE(debug_record_parameter(m, "argc", i4, DEBUG_PARM_STACK, 8));
  ASSERT_TRUE(debug_record_line(m, 3, 0x100));
  ASSERT_TRUE(debug_start_block(m, 0x104));
  // The negative frame offset goes in as an unsigned address, and the entry's 32-bit value field
  // shows it as 0xfffffffc.
  ASSERT_TRUE(debug_record_variable(m, "i", i4, DEBUG_LOCAL, static_cast<debug_addr>(-4)));
  ASSERT_TRUE(debug_record_line(m, 4, 0x108));
  ASSERT_TRUE(debug_end_block(m, 0x110));
  ASSERT_TRUE(debug_end_function(m, 0x120));
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_EQ(w.entries, (std::vector<Entry>{
                           {N_SO, 0, 0x100, "out.o"},  // the first block's address
                           {N_SOL, 0, 0, "a.c"},
                           {N_LSYM, 0, 0, "int:t1=r1;-2147483648;2147483647;"},
                           {N_FUN, 0, 0x100, "main:F1"},
                           {0xa0, 0, 8, "argc:p1"},
                           {N_SLINE, 3, 0, ""},
                           {N_LSYM, 0, 0xfffffffc, "i:1"},
                           {N_SLINE, 4, 8, ""},
                           {N_LBRAC, 0, 4, ""},  // after the block's variables, at its end
                           {N_RBRAC, 0, 0x10, ""},
                           {N_SO, 0, 0x120, ""},
                       }));
  debug_model_free(m);
}

TEST(StabsWrite, Failures) {
  debug_model* m = debug_model_new();
  ASSERT_TRUE(debug_set_filename(m, "a.c"));
  debug_type* v = debug_make_void_type(m);
  // With a bit size of 0 the writer must work out the size from the type, and void has none. That
  // gives a warning and a size of 0, not a failed write.
  debug_field* fields[] = {debug_make_field(m, "nothing", v, 0, 0, DEBUG_VISIBILITY_PUBLIC),
                           nullptr};
  debug_type* s = debug_make_struct_type(m, true, 0, fields);
  ASSERT_NE(debug_name_type(m, "empty", s), nullptr);
  Written w = write(m);
  ASSERT_TRUE(w.ok) << w.err;
  EXPECT_NE(w.err.find("out.o: warning: unknown size for field `nothing' in struct\n"),
            std::string::npos)
      << w.err;
  ASSERT_EQ(w.entries.size(), 4u);
  // The struct takes number 1 before its fields are written, so void gets 2 and is defined as
  // itself, "2=2".
  EXPECT_EQ(w.entries[2].string, "empty:t1=s0nothing:2=2,0,0;;");

  // A five-byte integer has no stabs form, so the whole write fails. The earlier struct is still
  // in the model, hence the search within the error text instead of an exact match.
  ASSERT_NE(debug_name_type(m, "odd", debug_make_int_type(m, 5, false)), nullptr);
  w = write(m);
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.err.find("stab_int_type: bad size 5\n"), std::string::npos) << w.err;
  debug_model_free(m);
}

}  // namespace
