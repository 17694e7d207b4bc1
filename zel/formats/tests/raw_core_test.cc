// Raw binary images, traditional core files, and recognition across the vectors.
#include <sys/resource.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

#include "zel/libzel/libzel.h"
#include "zel/formats/tests/format_fixture.h"

namespace {

using zel_test::read_file;
using zel_test::section_bytes;
using zel_test::write_file;

using Binary = zel_test::InScratchDir;

// The symbol names come from the file name as it was given, with the characters that cannot stand
// in an identifier turned into underscores. The end symbol is an offset in .data, while the size
// is an absolute value.
TEST_F(Binary, ReadsOneSectionAndThreeSymbols) {
  write_file("x-y.bin", "hello");
  zel* f = open_object("x-y.bin", "binary");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->section_count, 1u);
  EXPECT_STREQ(f->sections->name, ".data");
  EXPECT_EQ(f->sections->flags, SEC_ALLOC | SEC_LOAD | SEC_DATA | SEC_HAS_CONTENTS);
  EXPECT_EQ(section_bytes(f, f->sections), "hello");
  zel_symbol* syms[4];
  // Three symbols and a closing null take four pointers of 4 bytes each, hence 16.
  ASSERT_EQ(zel_get_symtab_upper_bound(f), 16);
  ASSERT_EQ(zel_canonicalize_symtab(f, syms), 3);
  EXPECT_STREQ(syms[0]->name, "_binary_x_y_bin_start");
  EXPECT_STREQ(syms[1]->name, "_binary_x_y_bin_end");
  EXPECT_STREQ(syms[2]->name, "_binary_x_y_bin_size");
  EXPECT_EQ(syms[1]->value, 5u);
  EXPECT_EQ(syms[2]->section, &zel_abs_section);
  EXPECT_EQ(syms[3], nullptr);
  EXPECT_TRUE(zel_close(f));

  // An empty file, and a name with a directory.
  ASSERT_EQ(mkdir("dir", 0755), 0);
  // The directory stays in the symbol names, with its slash replaced too. An empty file still has
  // its section and its three symbols, with a size of 0.
  write_file("dir/a.img", "");
  f = open_object("dir/a.img", "binary");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->sections->size, 0u);
  ASSERT_EQ(zel_canonicalize_symtab(f, syms), 3);
  EXPECT_STREQ(syms[0]->name, "_binary_dir_a_img_start");
  EXPECT_EQ(syms[2]->value, 0u);
  EXPECT_TRUE(zel_close(f));
}

TEST_F(Binary, NeverChosenUnlessNamed) {
  write_file("plain", "just some bytes");
  zel_error_type code;
  recognition_message("plain", nullptr, &code);
  EXPECT_EQ(code, zel_error_format_not_recognized);
  // Named as a raw image, a file is never taken for an archive.
  zel* f = zel_openr("plain", "binary");
  // A refused check must leave the format unknown, or the object check that follows could not
  // succeed.
  EXPECT_FALSE(zel_check_format(f, zel_archive));
  EXPECT_EQ(zel_get_error(), zel_error_format_not_recognized);
  EXPECT_EQ(f->format, zel_unknown);
  EXPECT_TRUE(zel_check_format(f, zel_object));
  // The second call finds the format already set and answers from it.
  EXPECT_TRUE(zel_check_format(f, zel_object));
  // The error is cleared first to show that asking for another format, once one is set, answers
  // false without setting an error.
  zel_set_error(zel_error_none);
  EXPECT_FALSE(zel_check_format(f, zel_archive));
  EXPECT_EQ(zel_get_error(), zel_error_none);
  EXPECT_TRUE(zel_close(f));
}

TEST_F(Binary, WritesSectionsByLoadAddress) {
  uint32_t unloaded = SEC_HAS_CONTENTS;
  ASSERT_TRUE(write_object("out.bin", "binary",
                           {{".a", 0x100, std::string(16, 'a')},
                            {".b", 0x200, std::string(8, 'b')},
                            {".note", 0x50, "nn", unloaded}}));
  std::string image = read_file("out.bin");
  ASSERT_EQ(image.size(), 0x108u);
  EXPECT_EQ(image.substr(0, 16), std::string(16, 'a'));
  EXPECT_EQ(image.substr(16, 0xf0), std::string(0xf0, '\0'));
  EXPECT_EQ(image.substr(0x100), std::string(8, 'b'));
}

TEST_F(Binary, ConvertsFromTheTextFormats) {
  // S-records in, raw image out, S-records again: the bytes survive both ways.
  write_file("in.srec",
             "S1131000000102030405060708090A0B0C0D0E0F64\r\n"
             "S9031000EC\r\n");
  zel* in = open_object("in.srec");
  ASSERT_NE(in, nullptr);
  zel_section* sec = in->sections;
  std::string bytes = section_bytes(in, sec);
  // A single section at 0x1000 is written without leading padding, so the image holds the bytes
  // and no trace of their address.
  ASSERT_TRUE(write_object("mid.bin", "binary", {{".data", sec->lma, bytes}}));
  EXPECT_TRUE(zel_close(in));
  EXPECT_EQ(read_file("mid.bin"), bytes);
  zel* mid = open_object("mid.bin", "binary");
  ASSERT_NE(mid, nullptr);
  // The address has to be given again here, since the raw image does not keep it. The last step
  // writes Intel hex.
  ASSERT_TRUE(write_object("out.hex", "ihex", {{".data", 0x1000, section_bytes(mid, mid->sections)}}));
  EXPECT_TRUE(zel_close(mid));
  EXPECT_EQ(read_file("out.hex"),
            ":10100000000102030405060708090A0B0C0D0E0F68\r\n:00000001FF\r\n");
}

// A core file in the traditional layout, of `total` bytes.
std::string trad_core_image(uint32_t dsize, uint32_t ssize, size_t total, const char* comm) {
  // Sizes in the user area count pages, not bytes. The pointer u_ar0 is used as a plain number,
  // 0x40, and is never followed.
  struct user u;
  memset(&u, 0, sizeof u);
  u.u_tsize = 2;
  u.u_dsize = dsize;
  u.u_ssize = ssize;
  u.start_code = 0x8048000;
  u.start_stack = 0xbfff0000;
  u.u_ar0 = reinterpret_cast<struct user_regs_struct*>(0x40);
  strncpy(u.u_comm, comm, sizeof u.u_comm);
  std::string image(total, '\0');
  // The caller must ask for a total of at least sizeof u, since the copy does not check it; the
  // smallest used here is 4096.
  memcpy(image.data(), &u, sizeof u);
  return image;
}

using TradCore = zel_test::InScratchDir;

// With d data pages and s stack pages the file must hold (d + s + 1) * 4096 bytes, and may have up
// to one page more. For 0 and 0 that is 4096 to 8192, so 8193 fails; for 1 and 1 at least 12288
// are needed, so 8192 fails. The last row has one page more than the limit on the data size.
TEST_F(TradCore, SizesThatAreAccepted) {
  const struct {
    uint32_t dsize, ssize;
    size_t total;
    bool accepted;
  } cases[] = {
      {0, 0, 4096, true}, {0, 0, 8192, true}, {0, 0, 8193, false},
      {1, 1, 3 * 4096, true}, {1, 1, 2 * 4096, false}, {0x1000001, 0, 4096, false},
  };
  for (const auto& c : cases) {
    write_file("core", trad_core_image(c.dsize, c.ssize, c.total, "prog"));
    zel* f = zel_openr("core", nullptr);
    EXPECT_EQ(zel_check_format(f, zel_core), c.accepted) << c.total;
    if (c.accepted) {
      EXPECT_STREQ(f->target->name, "trad-core");
    } else {
      EXPECT_EQ(zel_get_error(), zel_error_format_not_recognized);
    }
    zel_close(f);
  }
  // This is one byte less than the 284 of the user area.
  write_file("short", std::string(283, '\0'));
  zel* f = zel_openr("short", "trad-core");
  zel* g = zel_openr("short", "trad-core");
  // The recogniser is called straight from the target's table, to see the wrong-format error it
  // sets itself and not the one zel_check_format reports for the whole search.
  EXPECT_EQ(f->target->_zel_check_format[zel_core](f), nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_wrong_format);
  zel_close(f);
  zel_close(g);
}

TEST_F(TradCore, SectionsAndFailingCommand) {
  write_file("core", trad_core_image(1, 2, 4 * 4096, "prog"));
  zel* f = zel_openr("core", nullptr);
  ASSERT_TRUE(zel_check_format(f, zel_core));
  // The sections are listed in the order in which the recogniser makes them, not in file order.
  const char* names[] = {".stack", ".data", ".reg"};
  zel_section* s = f->sections;
  for (const char* n : names) {
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, n);
    EXPECT_EQ(s->alignment_power, 2u);
    s = s->next;
  }
  zel_section* data = zel_get_section_by_name(f, ".data");
  // The text pages come first in memory, so the data starts at 0x8048000 + 2 * 4096 = 0x804A000.
  // In the file it follows the single page of the user area, and the stack follows the one data
  // page, at 8192.
  EXPECT_EQ(data->vma, 0x8048000u + 2 * 4096);
  EXPECT_EQ(data->contents_position, 4096);
  zel_section* stack = zel_get_section_by_name(f, ".stack");
  EXPECT_EQ(stack->size, 2u * 4096);
  EXPECT_EQ(stack->contents_position, 2 * 4096);
  // The subtraction wraps on purpose: with the section at minus 0x40, address 0 falls on offset
  // 0x40, where u_ar0 points.
  EXPECT_EQ(zel_get_section_by_name(f, ".reg")->vma, 0u - 0x40u);
  EXPECT_STREQ(zel_core_file_failing_command(f), "prog");
  EXPECT_EQ(zel_core_file_failing_signal(f), -1);

  zel* exe = _zel_new_zel();
  exe->format = zel_object;
  // The first name matches although it has a directory in front; the second shows that a common
  // beginning is not enough.
  for (auto [name, match] : {std::pair{"./bin/prog", true}, std::pair{"prog2", false}}) {
    exe->filename = name;
    EXPECT_EQ(core_file_matches_executable_p(f, exe), match) << name;
  }
  // This descriptor was made by hand and never opened, so it is deleted directly and not closed.
  _zel_delete_zel(exe);
  EXPECT_TRUE(zel_close(f));

  write_file("core2", trad_core_image(0, 0, 4096, ""));
  f = zel_openr("core2", nullptr);
  ASSERT_TRUE(zel_check_format(f, zel_core));
  EXPECT_EQ(zel_core_file_failing_command(f), nullptr);
  EXPECT_TRUE(zel_close(f));
}

using Recognition = zel_test::InScratchDir;

TEST_F(Recognition, EachSimpleFormatByDefault) {
  const struct {
    const char* text;
    const char* vector;
  } cases[] = {
      {"S00600004844521B\r\nS9030000FC\r\n", "srec"},
      {"$$ m\r\n$$ \r\nS9030000FC\r\n", "symbolsrec"},
      {":00000001FF\r\n", "ihex"},
      {"%0781010\n", "tekhex"},
  };
  for (const auto& c : cases) {
    write_file("f", c.text);
    zel* f = open_object("f");
    ASSERT_NE(f, nullptr) << c.vector;
    EXPECT_STREQ(f->target->name, c.vector);
    EXPECT_EQ(f->format, zel_object);
    EXPECT_TRUE(zel_close(f));
  }
}

TEST_F(Recognition, RandomBytesAndWrongCalls) {
  std::string noise;
  // The first byte is 7, which none of the text formats starts with.
  for (int i = 0; i < 500; ++i) noise += static_cast<char>((i * 131 + 7) & 0xff);
  write_file("noise", noise);
  zel* f = zel_openr("noise", nullptr);
  const zel_target* before = f->target;
  // A non-null start value proves that the call itself clears the list when nothing matches.
  char** matching = reinterpret_cast<char**>(1);
  EXPECT_FALSE(zel_check_format_matches(f, zel_object, &matching));
  EXPECT_EQ(matching, nullptr);
  EXPECT_EQ(zel_get_error(), zel_error_format_not_recognized);
  EXPECT_EQ(f->format, zel_unknown);
  // The search tries other targets, so the one from before must be put back when it fails.
  EXPECT_EQ(f->target, before);
  EXPECT_FALSE(zel_set_format(f, zel_object));
  EXPECT_EQ(zel_get_error(), zel_error_invalid_operation);
  EXPECT_EQ(zel_core_file_failing_command(f), nullptr);
  EXPECT_EQ(zel_get_reloc_upper_bound(f, nullptr), -1);
  EXPECT_TRUE(zel_close(f));
  EXPECT_STREQ(zel_format_string(zel_archive), "archive");
  EXPECT_STREQ(zel_format_string(static_cast<zel_format>(7)), "invalid");
}

// Runs the writes of `body` in a child whose files may not grow past 100 bytes, so that
// writing fails as on a full disk; the child's status is whether body returned true.
template <typename F>
int with_small_file_limit(F body) {
  // The limit is set in a child because it would otherwise stay in force for the rest of the test
  // program.
  pid_t pid = fork();
  if (pid == 0) {
    // Going past the limit raises SIGXFSZ, which would kill the child; when it is ignored, the
    // write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {100, 100};
    setrlimit(RLIMIT_FSIZE, &rl);
    // Leaving with _exit skips the exit handlers and the flushing of buffers inherited from the
    // parent.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Recognition, FailedWritesLeaveNoFileBehind) {
  for (const char* target : {"srec", "ihex", "tekhex", "binary", "symbolsrec"}) {
    std::string name = std::string("big.") + target;
    int status = with_small_file_limit([&] {
      bool ok = write_object(name.c_str(), target, {{".data", 0x1000, std::string(20000, 'z')}});
      // The body is true when the write failed for the right reason, so a status of 0 means the
      // expected failure, not a successful write.
      return !ok && zel_get_error() == zel_error_system_call;
    });
    EXPECT_EQ(status, 0) << target;
    EXPECT_FALSE(zel_test::file_exists(name)) << target;
  }
}

}  // namespace
