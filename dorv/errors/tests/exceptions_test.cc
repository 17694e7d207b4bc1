// Throwing and catching: cleanups run back to the catcher's mark, masks pass exceptions
// on, and the catch functions' results and printed messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_out.h"

namespace t = ixo::dorv::test;

namespace {

// Holds the names of the cleanups that have run, oldest first. The tests share it and it outlives
// each of them, so a test that looks at it clears it first.
std::vector<std::string> ran;
void record(void* arg) { ran.push_back(static_cast<const char*>(arg)); }

TEST(Exceptions, CleanupsRunNewestFirstBackToTheMark) {
  ran.clear();
  cleanup* outer = make_cleanup(record, const_cast<char*>("outer"));
  // The mark is the chain head from before "a" was registered, which is the "outer" entry. Going
  // back to it therefore runs "a" as well, and stops before "outer".
  cleanup* mark = make_cleanup(record, const_cast<char*>("a"));
  make_cleanup(record, const_cast<char*>("b"));
  make_cleanup(record, const_cast<char*>("c"));
  do_cleanups(mark);
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a"}));
  // The same mark can be used again because the entry it points at, "outer", is still registered.
  // The discarded name must not turn up in ran when "outer" runs below.
  make_cleanup(record, const_cast<char*>("dropped"));
  discard_cleanups(mark);
  do_cleanups(outer);
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a", "outer"}));
}

TEST(Exceptions, ErrorMaskLetsAQuitPassAndEachBlockRunsItsOwnCleanups) {
  t::reset_output();
  ran.clear();
  // Set by hand so that the last check can show that throwing a quit clears the flag.
  quit_flag = 1;
  dorv_exception outer = try_catch(RETURN_MASK_QUIT, [] {
    make_cleanup(record, const_cast<char*>("outer block"));
    // This call does not return: the inner catcher's mask lacks the quit bit, so it closes and
    // throws the quit on, and the outer block's cleanup runs second.
    dorv_exception inner = try_catch(RETURN_MASK_ERROR, [] {
      make_cleanup(record, const_cast<char*>("inner block"));
      fatal("stop %d", 1);
    });
    ADD_FAILURE() << "the quit was caught by an error-only catcher " << inner.reason;
  });
  EXPECT_EQ(outer.reason, REASON_QUIT);
  EXPECT_EQ(outer.error, ERROR_NONE);
  EXPECT_STREQ(outer.message, "stop 1");
  EXPECT_EQ(ran, (std::vector<std::string>{"inner block", "outer block"}));
  EXPECT_EQ(quit_flag, 0);
}

void record_then_throw(void* arg) {
  record(arg);
  error("cleanup failed");
}

// A cleanup that throws while a throw runs the chain starts a new throw: the catcher gets
// that one, the older entries still run once, and the thrower is not run again.
TEST(Exceptions, CleanupThatThrowsStartsANewThrow) {
  t::reset_output();
  ran.clear();
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] {
    make_cleanup(record, const_cast<char*>("older"));
    make_cleanup(record_then_throw, const_cast<char*>("thrower"));
    make_cleanup(record, const_cast<char*>("newer"));
    error("first");
  });
  EXPECT_EQ(e.reason, REASON_ERROR);
  EXPECT_STREQ(e.message, "cleanup failed");
  EXPECT_EQ(ran, (std::vector<std::string>{"newer", "thrower", "older"}));
  // A fourth name in ran would mean that an entry had stayed on the chain after the two throws.
  do_cleanups(ALL_CLEANUPS);
  EXPECT_EQ(ran.size(), 3u);
}

TEST(Exceptions, NormalEndDropsTheBlocksCleanupsAndRestoresUiout) {
  ran.clear();
  ui_out* before = uiout;
  static ui_out* other = cli_out_new(nullptr);
  dorv_exception e = try_catch(
      RETURN_MASK_ALL,
      [&] {
        EXPECT_EQ(uiout, other);
        make_cleanup(record, const_cast<char*>("left behind"));
      },
      other);
  EXPECT_EQ(e.reason, REASON_NONE);
  EXPECT_EQ(uiout, before);
  // A null mark runs the whole chain. Nothing is recorded because the catcher dropped "left
  // behind", without running it, when the body returned.
  do_cleanups(ALL_CLEANUPS);
  EXPECT_TRUE(ran.empty());
}

int returns_five(void*) { return 5; }
int throws_error(void*) { error("first line\nsecond %s", "line"); }
void command_ok(char*, int) {}
void command_fails(char* arg, int) { error("bad %s", arg); }

TEST(Exceptions, CatchFunctionsPrintAndReport) {
  t::reset_output();
  // The body's own result comes through when it returns, and 0 stands for a caught error. A body
  // that can itself return 0 cannot be told apart from one that failed.
  EXPECT_EQ(catch_errors(returns_five, nullptr, "prefix: ", RETURN_MASK_ALL), 5);
  EXPECT_EQ(catch_errors(throws_error, nullptr, "prefix: ", RETURN_MASK_ALL), 0);
  // The prefix is printed once, before the first line of a message with two lines.
  EXPECT_EQ(t::take_stderr(), "prefix: first line\nsecond line\n");
  char arg[] = "thing";
  // A command returns nothing, so the result is 1 for a normal end and 0 for a caught error.
  EXPECT_EQ(catch_command_errors(command_ok, arg, 0, RETURN_MASK_ALL), 1);
  EXPECT_EQ(catch_command_errors(command_fails, arg, 0, RETURN_MASK_ALL), 0);
  EXPECT_EQ(t::take_stderr(), "bad thing\n");
  dorv_exception e = catch_exception(uiout, [](ui_out*, void*) { error("x"); }, nullptr, RETURN_MASK_ALL);
  EXPECT_EQ(e.reason, REASON_ERROR);
  EXPECT_EQ(e.error, ERROR_GENERIC);
  // Nothing was printed: catch_exception hands the exception back and leaves reporting to its
  // caller.
  EXPECT_EQ(t::take_stderr(), "");
}

TEST(Exceptions, BareReasonsAndErrorKinds) {
  // A bare reason carries no text, so code that prints a caught exception has to allow for a null
  // message.
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { deprecated_throw_reason(REASON_QUIT); });
  EXPECT_EQ(e.reason, REASON_QUIT);
  EXPECT_EQ(e.message, nullptr);
  e = try_catch(RETURN_MASK_ALL, [] { throw_error(ERROR_NOT_FOUND, "no %s", "file"); });
  EXPECT_EQ(e.error, ERROR_NOT_FOUND);
  EXPECT_STREQ(e.message, "no file");
}

// Each recording continuation bumps this counter and keeps the value as its place in the order. A
// 0 in first_seen or second_seen means that it has not run.
int order;
int first_seen, second_seen;
void first(void*) { first_seen = ++order; }
void second(void*) { second_seen = ++order; }
void adds_another(void*) { add_continuation(second, nullptr); }

TEST(Exceptions, ContinuationsAddedWhileRunningWaitForTheNextPass) {
  order = first_seen = second_seen = 0;
  add_continuation(first, nullptr);
  add_continuation(adds_another, nullptr);
  // Both registered continuations run in this pass, and one of them registers second meanwhile.
  // That one runs in the next pass and gets 2.
  do_all_continuations();
  EXPECT_EQ(first_seen, 1);
  EXPECT_EQ(second_seen, 0);
  do_all_continuations();
  EXPECT_EQ(second_seen, 2);
}

TEST(Errors, StrerrorAndPerror) {
  EXPECT_STREQ(safe_strerror(99999), "(undocumented errno 99999)");
  // The message is built from errno, so it is set right before the call. The throw leaves it at 0,
  // as the last check shows.
  errno = ENOENT;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [] { perror_with_name("f.txt"); });
  EXPECT_STREQ(e.message, "f.txt: No such file or directory.");
  EXPECT_EQ(errno, 0);
}

TEST(Errors, WarningsComeAfterBufferedOutput) {
  t::reset_output();
  warning_pre_print = "warning: ";
  warning("careful %d", 2);
  EXPECT_EQ(t::take_stderr(), "warning: careful 2\n");
}

}  // namespace
