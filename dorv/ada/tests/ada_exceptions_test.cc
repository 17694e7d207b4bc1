// The argument splitter of "catch exception", and the patterns that tell the run time's
// and the system libraries' frames from the user's.
#include <gtest/gtest.h>

#include <string>

#include "dorv/ada/ada_exceptions.h"
#include "dorv/errors/exceptions.h"
#include "dorv/text/utils.h"

namespace {

// Each case checks both outputs of the splitter. Blanks and tabs around the word are dropped, and
// an empty or blank argument means every exception, with a null name.
TEST(AdaCatchArguments, SplitsKindAndName) {
  struct Case {
    const char* args;
    exception_catchpoint_kind kind;
    const char* name;  // null: none
  };
  const Case cases[] = {
      {"", ex_catch_exception, nullptr},
      {"   \t", ex_catch_exception, nullptr},
      {"constraint_error", ex_catch_exception, "constraint_error"},
      {"  pkg.my_error  ", ex_catch_exception, "pkg.my_error"},
      {"unhandled", ex_catch_exception_unhandled, nullptr},
      {" unhandled\t", ex_catch_exception_unhandled, nullptr},
      // The keyword is exact: anything else names an exception.
      {"Unhandled", ex_catch_exception, "Unhandled"},
      {"unhandled_error", ex_catch_exception, "unhandled_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The splitter takes a writable char pointer, so each case works on its own copy of the
    // literal.
    std::string text = c.args;
    // Both outputs start with values that no case expects, so a splitter that forgets to set one
    // of them is caught.
    exception_catchpoint_kind kind = ex_catch_assert;
    char* name = reinterpret_cast<char*>(1);
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { catch_ada_exception_command_split(text.data(), &kind, &name); });
    ASSERT_EQ(e.reason, 0) << e.message;
    EXPECT_EQ(kind, c.kind);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    }
    // The name is an allocated string that the caller must free.
    xfree(name);
  }
}

// A second word is an error after an exception name and after the keyword alike, with either a
// blank or a tab between the words.
TEST(AdaCatchArguments, JunkAfterTheWord) {
  for (const char* args : {"constraint_error extra", "unhandled x", " a\tb "}) {
    SCOPED_TRACE(args);
    std::string text = args;
    exception_catchpoint_kind kind;
    char* name = nullptr;
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { catch_ada_exception_command_split(text.data(), &kind, &name); });
    // Errors have a negative reason. The assertion stops the test here if there was none, before
    // the message is compared.
    ASSERT_LT(e.reason, 0);
    EXPECT_STREQ(e.message, "Junk at end of expression");
    // The name is still null after the error, so a caller has nothing to free on this path.
    EXPECT_EQ(name, nullptr);
  }
}

// The patterns must match the whole name, so a suffix such as ".orig" or ".debug" rules it out.
// The directory rule is opposite for the two groups: unit files match only without one, while libc
// and libpthread need theirs.
TEST(AdaSupportFrames, RuntimeAndSystemFileNames) {
  struct Case {
    const char* name;
    bool runtime;
  };
  const Case cases[] = {
      {"a-except.adb", true},
      {"s-assert.ads", true},
      {"g-socket.adb", true},
      {"i-c.ads", true},
      {"b-except.adb", false},      // not one of the run time's unit letters
      {"a-except.c", false},
      {"a-except.adb.orig", false},
      {"src/a-except.adb", false},  // the run time's files are named without a directory
      {"pkg.adb", false},
      {"/lib/i386-linux-gnu/libc.so.6", true},
      {"/usr/lib32/libc.so", true},
      {"/lib/libc.a", true},
      {"/lib/i386-linux-gnu/libpthread.so.0", true},
      {"/usr/lib/libpthread.a", true},
      {"libc.so.6", false},
      {"/home/user/libcrypto.so.3", false},
      {"/lib/libc.so.6.debug", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ixo::is_known_runtime_file_name(c.name), c.runtime) << c.name;
}

// The mark is "___clean" with three underscores, either at the end or followed by "." or "$" and a
// number. Two underscores are an ordinary component name, and other text after the mark rules the
// name out.
TEST(AdaSupportFrames, CompilerGeneratedFunctions) {
  struct Case {
    const char* name;
    bool auxiliary;
  };
  const Case cases[] = {
      {"pkg__finalize___clean", true},
      {"pkg__proc___clean.12", true},
      {"p___clean$1", true},
      {"pkg__proc", false},
      {"pkg__clean", false},
      {"pkg___clean__x-y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ixo::is_known_auxiliary_function_name(c.name), c.auxiliary) << c.name;
}

}  // namespace
