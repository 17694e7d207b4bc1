// Input lines: tokens, command names, the argument text and words, the error records
// the parser writes itself, and option parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/errors/exceptions.h"
#include "dorv/mi/mi_cmds.h"
#include "dorv/mi/mi_getopt.h"
#include "dorv/mi/mi_main.h"
#include "dorv/mi/mi_parse.h"
#include "dorv/output/pager.h"
#include "dorv/tests/test_env.h"
#include "support/argv.h"

namespace t = ixo::dorv::test;

namespace {

// The parser writes its error records to raw_stdout, which outlives a single test. SetUp creates
// it when nothing has done so yet and drains it, so records() returns only what the current test
// caused.
struct Parse : ::testing::Test {
  void SetUp() override {
    t::reset_output();
    if (raw_stdout == nullptr) raw_stdout = mem_fileopen();
    t::take(raw_stdout);
  }
  std::string records() { return t::take(raw_stdout); }
};

// Copies the words for comparison and checks on the way that the array ends with a null pointer at
// index argc.
std::vector<std::string> words_of(const mi_command_line* parse) {
  std::vector<std::string> words;
  for (int i = 0; i < parse->argc; i++) words.push_back(parse->argv[i]);
  EXPECT_EQ(parse->argv[parse->argc], nullptr);
  return words;
}

TEST_F(Parse, TokensCommandsAndTheirArguments) {
  mi_command_line* p = mi_parse("123-break-list");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->op, MI_COMMAND);
  EXPECT_STREQ(p->token, "123");
  EXPECT_STREQ(p->command, "break-list");
  EXPECT_STREQ(p->args, "");
  // The row for break-list is carried out by a console command, so its arguments stay one piece of
  // text, here empty, and no word array is made.
  EXPECT_EQ(p->argv, nullptr);
  EXPECT_EQ(p->cmd, mi_lookup("break-list"));
  mi_parse_free(p);

  // Blanks before the dash are allowed when there is no token. This command's handler takes words,
  // so the reverse holds: argv is filled and args is null.
  p = mi_parse("  -list-features   x+1");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->token, "");
  EXPECT_STREQ(p->command, "list-features");
  EXPECT_EQ(p->args, nullptr);
  EXPECT_EQ(words_of(p), std::vector<std::string>{"x+1"});
  mi_parse_free(p);

  p = mi_parse("7-exec-next  3 ");
  ASSERT_NE(p, nullptr);
  // The blanks before the argument text are dropped and those after it are kept.
  EXPECT_STREQ(p->args, "3 ");
  mi_parse_free(p);
  EXPECT_EQ(records(), "");
}

// A dash makes a machine interface command only when it directly follows the token or the leading
// blanks. In "9  -x" blanks separate it from the token, so "-x" goes to the console; a bare "42"
// is a token with an empty command.
TEST_F(Parse, LinesWithoutADashAreConsoleLines) {
  struct Case {
    const char* line;
    const char* token;
    const char* command;
  } cases[] = {{"5 info frame", "5", "info frame"}, {"42", "42", ""}, {"", "", ""},
               {"  print -1", "", "print -1"}, {"9  -x", "9", "-x"}};
  for (const Case& c : cases) {
    mi_command_line* p = mi_parse(c.line);
    ASSERT_NE(p, nullptr) << c.line;
    EXPECT_EQ(p->op, CLI_COMMAND) << c.line;
    EXPECT_STREQ(p->token, c.token) << c.line;
    EXPECT_STREQ(p->command, c.command) << c.line;
    mi_parse_free(p);
  }
  // Freeing null is allowed, so a caller may pass on the result of a failed parse.
  mi_parse_free(nullptr);
}

// For an unknown name the parser writes the record itself and returns null, so the caller has
// nothing left to report. The token is kept in front, as in "12^error", even when the name is
// empty.
TEST_F(Parse, UndefinedCommandsWriteTheirRecordEscaped) {
  struct Case {
    const char* line;
    const char* record;
  } cases[] = {
      {"-frobnicate", "^error,msg=\"Undefined MI command: frobnicate\"\n"},
      {"12-", "12^error,msg=\"Undefined MI command: \"\n"},
      {"-List-features", "^error,msg=\"Undefined MI command: List-features\"\n"},
      // A name cannot close the message or add fields of its own.
      {"-a\",b=\"c\\", "^error,msg=\"Undefined MI command: a\\\",b=\\\"c\\\\\"\n"},
      {"-\x01\xe9", "^error,msg=\"Undefined MI command: \\001\\351\"\n"},
  };
  int saved = sevenbit_strings;
  // The \351 expected for the byte 0xe9 needs seven-bit output.
  sevenbit_strings = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(mi_parse(c.line), nullptr) << c.line;
    EXPECT_EQ(records(), c.record) << c.line;
  }
  sevenbit_strings = saved;
}

// Outside quotes a backslash is an ordinary character, so x\"y keeps it. Inside quotes the C
// escapes apply: \101 is octal for 'A' and \^a is control-A, byte 1.
TEST_F(Parse, ArgumentWordsQuotedAndPlain) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"x\\\"y", {"x\\\"y"}},
      {"\"a b\" \"c\"", {"a b", "c"}},
      {"\"\"", {""}},
      {"\"line\\n\" \"q\\\"\\\\\"", {"line\n", "q\"\\"}},
      {"\"\\101\\t\\^a\"", {"A\t\x01"}},
      {"-- -1", {"--", "-1"}},
  };
  for (const Case& c : cases) {
    mi_command_line p{};
    mi_parse_argv(c.text, &p);
    // Empty text gives an array with no words, not a null one; a null argv is kept for text that
    // does not split.
    ASSERT_NE(p.argv, nullptr) << c.text;
    EXPECT_EQ(words_of(&p), c.words) << c.text;
    // Only the word array was allocated here, as the command line itself is on the stack.
    freeargv(p.argv);
  }
}

// The cases are an open quote, text right after a closing quote, an escape that yields a NUL, a
// backslash at the end, and an escaped line break. In the last one a good first word does not save
// the bad second one.
TEST_F(Parse, MalformedWordsDoNotSplit) {
  const char* cases[] = {"\"open", "\"a\"b", "\"nul\\0\"", "\"end\\", "\"break\\\nx\"", "a \"b"};
  for (const char* text : cases) {
    mi_command_line p{};
    mi_parse_argv(text, &p);
    EXPECT_EQ(p.argv, nullptr) << text;
    EXPECT_EQ(p.argc, 0) << text;
  }
}

TEST_F(Parse, ArgumentsThatDoNotSplitGetOneRecordWithTheTextAsTyped) {
  // This command takes words, so its arguments are split during the parse and the failure shows up
  // here, not in the handler.
  EXPECT_EQ(mi_parse("4-interpreter-exec x \"open"), nullptr);
  EXPECT_EQ(records(), "4^error,msg=\"Problem parsing arguments: interpreter-exec x \\\"open\"\n");
  // An escape the character set lacks fails like any other malformed word.
  EXPECT_EQ(mi_parse("-interpreter-exec \"\\^\\^\""), nullptr);
  EXPECT_EQ(records(),
            "^error,msg=\"Problem parsing arguments: interpreter-exec \\\"\\\\^\\\\^\\\"\"\n");
}

// ---- Options --------------------------------------------------------------------------

const mi_opt options[] = {{"c", 7, 1}, {"f", 3, 0}, {nullptr, 0, 0}};

// Runs mi_getopt until it returns a negative number or throws, and gives the error text, or an
// empty string when there was none. argc is passed on its own because a null is appended that must
// not be counted.
std::string option_error(int argc, std::vector<const char*> words) {
  int optind = 0;
  char* optarg;
  words.push_back(nullptr);
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] {
    while (mi_getopt("-break-insert", argc, const_cast<char**>(words.data()), options, &optind,
                     &optarg) >= 0) {
    }
  });
  return e.reason < 0 ? e.message : "";
}

TEST(GetOpt, OptionsTheirArgumentsAndTheEndOfOptions) {
  const char* words[] = {"-c", "cond", "-f", "foo", nullptr};
  char** argv = const_cast<char**>(words);
  int optind = 0;
  char* optarg = nullptr;
  EXPECT_EQ(mi_getopt("-x", 4, argv, options, &optind, &optarg), 7);
  EXPECT_STREQ(optarg, "cond");
  // An option with an argument uses up two words, moving optind from 0 to 2; the plain option
  // below moves it by one and sets optarg to null.
  EXPECT_EQ(optind, 2);
  EXPECT_EQ(mi_getopt("-x", 4, argv, options, &optind, &optarg), 3);
  EXPECT_EQ(optarg, nullptr);
  EXPECT_EQ(optind, 3);
  // "foo" is no option, so the scan ends with optind still on it, as the first operand.
  EXPECT_EQ(mi_getopt("-x", 4, argv, options, &optind, &optarg), -1);
  EXPECT_EQ(optind, 3);

  const char* dashes[] = {"--", "-1", nullptr};
  optind = 0;
  EXPECT_EQ(mi_getopt("-x", 2, const_cast<char**>(dashes), options, &optind, &optarg), -1);
  // The "--" is consumed, which leaves "-1" as an operand although it starts with a dash.
  EXPECT_EQ(optind, 1);
  // An optind equal to argc is still in range and simply means the end; only a larger one is an
  // internal error.
  optind = 2;
  EXPECT_EQ(mi_getopt("-x", 2, const_cast<char**>(dashes), options, &optind, &optarg), -1);
}

TEST(GetOpt, MissingArgumentsAndUnknownOptionsAreErrors) {
  t::reset_output();
  EXPECT_EQ(option_error(1, {"-c"}), "-break-insert: Option -c requires an argument");
  EXPECT_EQ(option_error(1, {"-x"}), "-break-insert: Unknown option ``x''");
  EXPECT_EQ(option_error(1, {"-"}), "-break-insert: Unknown option ``''");
  // Letters are not bundled: "cf" is looked up as one name, although "c" and "f" both exist.
  EXPECT_EQ(option_error(2, {"-f", "-cf"}), "-break-insert: Unknown option ``cf''");
  const char* words[] = {"a", nullptr};
  int optind = 5;
  char* optarg;
  EXPECT_EQ(t::internal_error_of([&] {
              mi_getopt("-x", 1, const_cast<char**>(words), options, &optind, &optarg);
            }),
            "mi_getopt_long: optind out of bounds");
}

TEST(GetOpt, NoArguments) {
  t::reset_output();
  const char* dash[] = {"--", nullptr};
  const char* foo[] = {"foo", nullptr};
  const char* unknown[] = {"-x", nullptr};
  // The pointer is moved past "--" to the closing null, which matches an argc of 0.
  EXPECT_EQ(mi_valid_noargs("-p", 0, const_cast<char**>(dash + 1)), 1);
  EXPECT_EQ(mi_valid_noargs("-p", 1, const_cast<char**>(dash)), 1);
  // An operand gives 0 and leaves the complaint to the caller, whereas an unknown option below
  // throws.
  EXPECT_EQ(mi_valid_noargs("-p", 1, const_cast<char**>(foo)), 0);
  dorv_exception e =
      try_catch(RETURN_MASK_ALL, [&] { mi_valid_noargs("-p", 1, const_cast<char**>(unknown)); });
  EXPECT_STREQ(e.message, "-p: Unknown option ``x''");
}

TEST(StopReasons, TextsByNumber) {
  const char* texts[] = {"breakpoint-hit", "watchpoint-trigger", "read-watchpoint-trigger",
                         "access-watchpoint-trigger", "function-finished", "location-reached",
                         "watchpoint-scope", "end-stepping-range", "exited-signalled", "exited",
                         "exited-normally", "signal-received"};
  // The texts are found by the numeric value of the reason, so their order must match the
  // numbering exactly.
  for (int i = 0; i < 12; i++) EXPECT_STREQ(async_reason_lookup(i), texts[i]) << i;
}

}  // namespace
