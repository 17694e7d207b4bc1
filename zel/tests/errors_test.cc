// The error codes and their texts, the default error handler's %A/%B expansion, and the
// assertion and internal-abort reports.
#include <cerrno>
#include <cstring>

#include <gmock/gmock.h>

#include "support/xexit.h"
#include "zel/libzel/libzel.h"
#include "zel/tests/test_util.h"

namespace {

// Exercises error reporting from stored code to printed text: zel_set_error and zel_errmsg for
// codes, the default handler for formatted messages, and the assertion, abort and deprecation
// reports built on top. Output is captured from stderr and compared, while calls that end the
// process run in a child through EXPECT_EXIT. The handler, program name and group-name hook are
// process-wide, so tests that change them put them back.
TEST(ErrorCodes, EveryCodeHasItsMessage) {
  // Numbers without a message of their own, such as 25, must share the invalid-code text instead
  // of reading past the messages.
  const struct {
    zel_error_type code;
    const char* text;
  } cases[] = {
      {zel_error_none, "No error"},
      {zel_error_invalid_target, "Invalid zel target"},
      {zel_error_wrong_format, "File in wrong format"},
      {zel_error_archive_member_wrong_format, "Archive object file in wrong format"},
      {zel_error_invalid_operation, "Invalid operation"},
      {zel_error_memory_exhausted, "Memory exhausted"},
      {zel_error_no_symbols, "No symbols"},
      {zel_error_no_archive_index, "Archive has no index; run sorvel to add one"},
      {zel_error_no_more_archived_files, "No more archived files"},
      {zel_error_malformed_archive, "Malformed archive"},
      {zel_error_format_not_recognized, "File format not recognized"},
      {zel_error_ambiguous_format, "File format is ambiguous"},
      {zel_error_no_section_contents, "Section has no contents"},
      {zel_error_nonrepresentable_section, "Nonrepresentable section on output"},
      {zel_error_missing_debug_section, "Symbol needs debug section which does not exist"},
      {zel_error_bad_value, "Bad value"},
      {zel_error_file_truncated, "File truncated"},
      {zel_error_file_too_big, "File too big"},
      {zel_error_invalid_error_code, "#<Invalid error code>"},
      {static_cast<zel_error_type>(25), "#<Invalid error code>"},
  };
  for (const auto& c : cases) EXPECT_STREQ(zel_errmsg(c.code), c.text) << c.code;
}

TEST(ErrorCodes, SystemCallErrorIsTheErrnoText) {
  // The text comes from errno at the time of the zel_errmsg call, so nothing that could change
  // errno may come between.
  errno = ENOENT;
  EXPECT_STREQ(zel_errmsg(zel_error_system_call), strerror(ENOENT));
}

TEST(ErrorCodes, ReadingInputNamesTheFileAndItsError) {
  zel* f = _zel_new_zel();
  f->filename = "lib.a";
  // The current error stays zel_error_reading_input; the file and the inner code just supply the
  // two parts of the message.
  zel_set_error(zel_error_reading_input, f, zel_error_file_truncated);
  EXPECT_EQ(zel_get_error(), zel_error_reading_input);
  EXPECT_STREQ(zel_errmsg(zel_error_reading_input), "Error reading lib.a: File truncated");
  _zel_delete_zel(f);
}

TEST(ErrorCodesDeath, InputErrorCannotBeAnInputError) {
  // The inner code has to be an ordinary error, as its own text completes the message; passing the
  // input error again ends the process with status 1.
  EXPECT_EXIT(zel_set_error(zel_error_reading_input, nullptr, zel_error_reading_input),
              testing::ExitedWithCode(1), "internal error, aborting at");
}

TEST(ErrorCodes, PerrorWithAndWithoutPrefix) {
  zel_set_error(zel_error_bad_value);
  testing::internal::CaptureStderr();
  zel_perror("prog");
  zel_perror("");
  // A null prefix drops the colon along with the name.
  zel_perror(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: Bad value\nBad value\nBad value\n");
}

// Sets up the member x.o of lib.a with a .text section, so that tests can print a file inside an
// archive and a section of it.
class DefaultHandler : public testing::Test {
 protected:
  void SetUp() override {
    archive_ = _zel_new_zel();
    archive_->filename = "lib.a";
    member_ = _zel_new_zel();
    member_->filename = "x.o";
    member_->containing_archive = archive_;
    // Not an ELF target, so sections print without a group; the group test switches to elf32-i386.
    member_->target = zel_find_target("srec", nullptr);
    text_ = zel_make_section_anyway(member_, ".text");
  }
  void TearDown() override {
    // Null brings back the "ZEL" prefix after a test that set another name.
    zel_set_error_program_name(nullptr);
    // The member goes first because it points at its archive.
    _zel_delete_zel(member_);
    _zel_delete_zel(archive_);
  }
  zel* archive_;
  zel* member_;
  zel_section* text_;
};

TEST_F(DefaultHandler, ExpandsMemberAndSection) {
  testing::internal::CaptureStderr();
  _zel_default_error_handler("%B: bad section %A", member_, text_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZEL: lib.a(x.o): bad section .text\n");
}

TEST_F(DefaultHandler, GroupNamesOfSections) {
  // The lambda captures nothing, as the hook is a plain function pointer.
  auto group_of = [](const zel_section*) -> const char* { return "grp"; };
  _zel_elf_group_name_hook = group_of;
  member_->target = zel_find_target("elf32-i386", nullptr);
  // A section that is itself a group prints its bare name, though the hook would answer "grp" for
  // it too.
  zel_section* group = zel_make_section_anyway_with_flags(member_, ".group", SEC_GROUP);
  testing::internal::CaptureStderr();
  _zel_default_error_handler("%A and %A", text_, group);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZEL: .text[grp] and .group\n");
  // Left in place, the hook would add group names to the messages of later tests.
  _zel_elf_group_name_hook = nullptr;
}

TEST_F(DefaultHandler, ProgramNamePrefixAndOrdinaryDirectives) {
  zel_set_error_program_name("ovik");
  testing::internal::CaptureStderr();
  // Arguments are consumed in the order of the directives, with %B taking its file between
  // ordinary ones; a file outside any archive prints without parentheses.
  _zel_default_error_handler("%B:%d: value %s, 100%%", archive_, 7, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ovik: lib.a:7: value x, 100%\n");
}

TEST_F(DefaultHandler, NamesAreDataNotFormats) {
  // A file name with directives in it is printed as it stands.
  archive_->filename = "a%s%n%B.a";
  testing::internal::CaptureStderr();
  // If the %s in the archive's name were taken as a directive, it would consume the 3 meant for
  // %d.
  _zel_default_error_handler("%B: %d", member_, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZEL: a%s%n%B.a(x.o): 3\n");
}

TEST_F(DefaultHandler, LongNamesAreCutNotOverflowed) {
  std::string long_name(3000, 'n');
  archive_->filename = long_name.c_str();
  testing::internal::CaptureStderr();
  _zel_default_error_handler("%B", archive_);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, 5), "ZEL: ");
  // Of at most 1009 characters, 5 are the prefix and 1 is the newline, which leaves room for 1003
  // of the 3000 in the name.
  EXPECT_LT(out.size(), 1010u);
  EXPECT_EQ(out.back(), '\n');
}

TEST(InternalReports, AssertionGoesOn) {
  testing::internal::CaptureStderr();
  zel_assert("file.cc", 12);
  std::string out = testing::internal::GetCapturedStderr();
  // The first "ZEL" is the handler's program prefix, the second belongs to the assertion message.
  EXPECT_EQ(out, std::string("ZEL: ZEL ") + zel_version_text + " assertion fail file.cc:12\n");
}

TEST(InternalReportsDeath, AbortEndsWithStatusOne) {
  std::string expected = std::string("ZEL ") + zel_version_text +
                         " internal error, aborting at f.cc line 3 in fn\n\nZEL: Please report "
                         "this bug.\n";
  EXPECT_EXIT(_zel_abort("f.cc", 3, "fn"), testing::ExitedWithCode(1),
              testing::HasSubstr(expected));
  // Without a function name the " in fn" part is left out and the line ends after the number.
  EXPECT_EXIT(_zel_abort("f.cc", 3, nullptr), testing::ExitedWithCode(1),
              testing::HasSubstr("internal error, aborting at f.cc line 3\n"));
}

// An abort still runs the program's exit clean-ups (a linker removes its partial output).
TEST(InternalReportsDeath, AbortRunsTheExitCleanups) {
  // The clean-up is registered inside the statement, so it exists just in the child. Ending
  // through abort() would skip it and fail the status check as well.
  EXPECT_EXIT(
      {
        register_exit_cleanup([] { fputs("cleanup ran\n", stderr); });
        _zel_abort("f.cc", 3, "fn");
      },
      testing::ExitedWithCode(1), testing::HasSubstr("cleanup ran\n"));
}

TEST(InternalReports, DeprecatedCallsAreReportedOncePerFunction) {
  static const char kFunction[] = "old_entry";
  testing::internal::CaptureStderr();
  // The function argument decides what counts as a repeat: the second call is silent despite its
  // new line number. Null counts as one function too, so "other thing" is not reported after
  // "thing".
  warn_deprecated("old_entry", "file.cc", 7, kFunction);
  warn_deprecated("old_entry", "file.cc", 9, kFunction);
  warn_deprecated("thing", nullptr, 0, nullptr);
  warn_deprecated("other thing", nullptr, 0, nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Deprecated old_entry called at file.cc line 7 in old_entry\nDeprecated thing called\n");
}

// A global, because the handler is a plain function with no context argument.
std::string seen_format;
void recording_handler(const char* fmt, ...) { seen_format = fmt; }

TEST(ErrorHandler, ReplaceableHandlerReceivesLibraryMessages) {
  zel_error_handler_type handler = recording_handler;
  zel_error_handler_type old = zel_set_error_handler(handler);
  EXPECT_EQ(old, _zel_default_error_handler);
  EXPECT_EQ(zel_get_error_handler(), handler);
  zel_assert("f", 1);
  // The handler receives the format unexpanded and without the "ZEL: " prefix, which the default
  // handler adds.
  EXPECT_EQ(seen_format, "ZEL %s assertion fail %s:%d");
  // Later tests expect the default handler to be installed.
  zel_set_error_handler(old);
}

}  // namespace
