// The utilities' common code: diagnostics, library errors, lists, the size check, address
// options, mode letters, member names and temporary names.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "vennik/common/common.h"
#include "zel/libzel/libzel.h"

namespace {

// Checks the shared utility routines through their exact output, return values and exit statuses.
// Each test gets a new temporary directory and the program name "prog", which the expected
// messages begin with; the directory is removed afterwards. Output is compared by capturing the
// standard streams, and routines that end the process run in a child. The expected target lists
// and default target tie the tests to the library's configured set of targets.
class Common : public testing::Test {
 protected:
  void SetUp() override {
    program_name = "prog";
    // The template must be a writable array because mkdtemp fills in the X's in place.
    char tmpl[] = "/tmp/venniktestXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_;
};

TEST_F(Common, MessagesAndLibraryErrors) {
  testing::internal::CaptureStderr();
  warn_message("%s went %d", "it", 3);
  // The error stays set for the rest of the test, so the null-subject report and the fatal call
  // below all say "Bad value".
  zel_set_error(zel_error_bad_value);
  report_library_error("a.o");
  report_library_error(nullptr);
  char* names[] = {const_cast<char*>("srec"), const_cast<char*>("ihex"), nullptr};
  list_matching_target_names(names);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prog: it went 3\nprog: a.o: Bad value\nprog: Bad value\n"
            "prog: Matching formats: srec ihex\n");
  // The fatal routines exit, so they run in a child process, and the pattern is matched against
  // its standard error.
  EXPECT_EXIT(fatal_message("bye"), testing::ExitedWithCode(1), "prog: bye\n");
  EXPECT_EXIT(fatal_library_error("x"), testing::ExitedWithCode(1), "prog: x: Bad value\n");
}

TEST_F(Common, TargetAndArchitectureLists) {
  // The lists take a stream, so they are written to an unnamed file, then rewound and read back as
  // one string.
  FILE* f = tmpfile();
  list_known_targets("prog", f);
  // A null name selects the heading without the program name, with a capital S.
  list_known_targets(nullptr, f);
  list_known_architectures(nullptr, f);
  rewind(f);
  char buf[1000];
  std::string all;
  while (fgets(buf, sizeof buf, f) != nullptr) all += buf;
  fclose(f);
  EXPECT_EQ(all,
            "prog: supported targets: elf32-i386 a.out-i386-linux efi-app-ia32 elf32-little "
            "elf32-big srec symbolsrec tekhex binary ihex\n"
            "Supported targets: elf32-i386 a.out-i386-linux efi-app-ia32 elf32-little "
            "elf32-big srec symbolsrec tekhex binary ihex\n"
            "Supported architectures: i386 i386:x86-64 i8086 i386:intel i386:x86-64:intel\n");
  EXPECT_STREQ(endian_name(ZEL_ENDIAN_BIG), "big endian");
  EXPECT_STREQ(endian_name(ZEL_ENDIAN_UNKNOWN), "endianness unknown");
}

TEST_F(Common, DefaultTargetFromTheTriplet) {
  set_default_target_or_die();
  // The name "default" must lead to the target that the configured triplet selected.
  EXPECT_STREQ(zel_find_target("default", nullptr)->name, "elf32-i386");
}

TEST_F(Common, TargetMatrixGroupsToTheWidth) {
  setenv("TMPDIR", dir_.c_str(), 1);
  // At 40 columns, elf32-i386 already takes 26, so a next name of 13 letters or more starts a new
  // group.
  setenv("COLUMNS", "40", 1);
  testing::internal::CaptureStdout();
  int status = show_target_matrix();
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // Removed so that later tests in this process don't inherit the narrow width.
  unsetenv("COLUMNS");
  EXPECT_EQ(status, 0);
  // Position 0 means the banner must be the first thing printed.
  EXPECT_EQ(out.find("ZEL header file version (Ixo Vennik) 2.18.50.20070820\n"), 0u);
  EXPECT_NE(out.find("srec\n (header endianness unknown, data endianness unknown)\n  i386\n"),
            std::string::npos);
  // Each group holds at least its first vector even when it alone is too wide.
  EXPECT_NE(out.find("\n               elf32-i386 \n"), std::string::npos) << out;
  // Ten blanks and "i386" make the 14-wide row label, followed by its separating space.
  EXPECT_NE(out.find("          i386 "), std::string::npos);
}

TEST_F(Common, RegularFileSize) {
  std::string file = dir_ + "/f";
  FILE* f = fopen(file.c_str(), "w");
  fputs("12345", f);
  fclose(f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(regular_file_size(file.c_str()), 5);
  // The directory and the missing file both give 0; only the messages, checked in call order
  // below, tell them apart.
  EXPECT_EQ(regular_file_size(dir_.c_str()), 0);
  EXPECT_EQ(regular_file_size((dir_ + "/none").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prog: Warning: '" + dir_ + "' is not an ordinary file\nprog: '" + dir_ +
                "/none': No such file\n");
}

TEST_F(Common, AddressArguments) {
  EXPECT_EQ(parse_address_arg("0x1000", "--start-address"), 0x1000u);
  // A leading 0 selects octal, so "010" is 8, while "4096" stays decimal.
  EXPECT_EQ(parse_address_arg("010", "--start-address"), 8u);
  EXPECT_EQ(parse_address_arg("4096", "--start-address"), 4096u);
  // Empty text gives 0 and doesn't count as a bad number.
  EXPECT_EQ(parse_address_arg("", "--start-address"), 0u);
  EXPECT_EXIT(parse_address_arg("12k", "--stop-address"), testing::ExitedWithCode(1),
              "prog: --stop-address: bad number: 12k\n");
}

TEST_F(Common, ModeLetters) {
  // The cases cover both letter sizes: 01776 leaves others without execute and ends in 'T', 01777
  // ends in 't', and 02644 has no group execute and shows 'S'.
  const struct {
    unsigned long mode;
    const char* letters;
  } cases[] = {
      {S_IFREG | 04755, "-rwsr-xr-x"}, {S_IFDIR | 01776, "drwxrwxrwT"},
      {S_IFLNK | 0777, "lrwxrwxrwx"},  {S_IFREG | 02644, "-rw-r-Sr--"},
      {S_IFIFO | 0600, "prw-------"},  {S_IFDIR | 01777, "drwxrwxrwt"},
  };
  for (const auto& c : cases) {
    // Zero-filled because file_mode_letters writes ten characters without a terminator; the
    // eleventh element ends the string.
    char buf[11] = {};
    file_mode_letters(c.mode, buf);
    EXPECT_STREQ(buf, c.letters);
  }
}

TEST_F(Common, MemberNamesListingAndTemporaryNames) {
  // Both objects are made by hand without opening any file; setting containing_archive is what
  // makes the second one a member for the naming routine.
  zel* archive = _zel_new_zel();
  archive->filename = "lib.a";
  zel* member = _zel_new_zel();
  member->filename = "a_rather_long_member_name.o";
  member->containing_archive = archive;
  member->target = zel_find_target("srec", nullptr);
  EXPECT_STREQ(zel_get_archive_filename(member), "lib.a(a_rather_long_member_name.o)");
  EXPECT_STREQ(zel_get_archive_filename(archive), "lib.a");
  // Not an archive member: only the name, even when verbose.
  testing::internal::CaptureStdout();
  print_member_listing_line(stdout, member, true);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a_rather_long_member_name.o\n");
  _zel_delete_zel(member);
  _zel_delete_zel(archive);

  // The template routine only builds text, so the path need not exist.
  char* t = temp_template_in_dir("/a/b/c.o");
  EXPECT_STREQ(t, "/a/b/stXXXXXX");
  free(t);
  t = temp_template_in_dir("c.o");
  EXPECT_STREQ(t, "stXXXXXX");
  free(t);
  std::string near = dir_ + "/x.o";
  char* d = make_temp_dir_near(near.c_str());
  ASSERT_NE(d, nullptr);
  struct stat st;
  EXPECT_EQ(stat(d, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The extra 3 is the length of "/st", which shows that the directory was made beside x.o and not
  // in the current directory.
  EXPECT_EQ(std::string(d).substr(0, dir_.size() + 3), dir_ + "/st");
  free(d);
  char* f = make_temp_file_name_near(near.c_str());
  ASSERT_NE(f, nullptr);
  // The file must exist already, since creating it is what reserves the name.
  EXPECT_EQ(stat(f, &st), 0);
  free(f);
  // Nothing can be created in a missing directory, so the answer is null.
  EXPECT_EQ(make_temp_file_name_near("/nonexistent/dir/x"), nullptr);
}

TEST_F(Common, VersionBanner) {
  // This checks only the exit status; the banner goes to standard output, which the pattern
  // doesn't see.
  EXPECT_EXIT(print_program_version("ovik"), testing::ExitedWithCode(0), "");
  testing::internal::CaptureStdout();
  // The child inherits the captured standard output and ends inside the call, so only the parent
  // goes on to the checks.
  if (fork() == 0) print_program_version("size");
  int status;
  // Waiting makes sure the child's whole banner is in the capture before it is read.
  wait(&status);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Ixo size (Ixo Vennik) 2.18.50.20070820\n");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

}  // namespace
