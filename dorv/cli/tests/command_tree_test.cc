// The command tree: ordering, lookup rules, aliases, deprecation, and settings of the kinds
// that no built-in command of the framework uses.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/tests/test_env.h"

namespace t = ixo::dorv::test;

namespace {

void noop(char*, int) {}

std::string names(cmd_list_element* list) {
  std::string out;
  for (cmd_list_element* c = list; c != nullptr; c = c->next) out += std::string(c->name) + " ";
  return out;
}

std::string lookup_error(cmd_list_element* list, const char* text) {
  char buf[256];
  snprintf(buf, sizeof buf, "%s", text);
  char* p = buf;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { lookup_cmd(&p, list, "", 0, 1); });
  return e.message != nullptr ? e.message : "";
}

TEST(CommandTree, ListsStaySortedAndNamesUnique) {
  static cmd_list_element* list = nullptr;
  add_cmd("step", class_run, noop, "Step one line.", &list);
  add_cmd("Zed", class_run, noop, "Zed.", &list);
  add_cmd("stepi", class_run, noop, "Step one instruction.", &list);
  cmd_list_element* newer = add_cmd("step", class_run, noop, "Newer step.", &list);
  EXPECT_EQ(names(list), "Zed step stepi ");
  char text[] = "step 3";
  char* p = text;
  EXPECT_EQ(lookup_cmd(&p, list, "", 0, 1), newer);
  EXPECT_STREQ(p, "3");
  char upper[] = "STEPI";
  p = upper;
  EXPECT_STREQ(lookup_cmd(&p, list, "", 0, 1)->name, "stepi");
  char zed[] = "Zed";
  p = zed;
  EXPECT_STREQ(lookup_cmd(&p, list, "", 0, 1)->name, "Zed");
  EXPECT_EQ(lookup_error(list, "ste"), "Ambiguous command \"ste\": step, stepi.");
}

TEST(CommandTree, AmbiguityListsAreCut) {
  static cmd_list_element* list = nullptr;
  static const char* const many[] = {"aaaaaaaaaa1", "aaaaaaaaaa2", "aaaaaaaaaa3", "aaaaaaaaaa4",
                                     "aaaaaaaaaa5", "aaaaaaaaaa6", "aaaaaaaaaa7", "aaaaaaaaaa8",
                                     "aaaaaaaaaa9"};
  for (const char* n : many) add_cmd(n, class_run, noop, "x", &list);
  EXPECT_EQ(lookup_error(list, "a"),
            "Ambiguous command \"a\": aaaaaaaaaa1, aaaaaaaaaa2, aaaaaaaaaa3, aaaaaaaaaa4, aaaaaaaaaa5, "
            "aaaaaaaaaa6, aaaaaaaaaa7...");
}

TEST(CommandTree, PrefixPolicies) {
  static cmd_list_element* list = nullptr;
  static cmd_list_element* sub = nullptr;
  cmd_list_element* strict = add_prefix_cmd("strict", class_run, noop, "Strict.", &sub, "strict ", 0, &list);
  static cmd_list_element* loose_sub = nullptr;
  cmd_list_element* loose = add_prefix_cmd("loose", class_run, noop, "Loose.", &loose_sub, "loose ", 1, &list);
  add_cmd("alpha", no_class, noop, "A.", &sub);
  add_cmd("alpine", no_class, noop, "A.", &sub);
  EXPECT_EQ(lookup_error(list, "strict beta gamma"), "Undefined strict command: \"beta gamma\".  Try \"help strict\".");
  EXPECT_EQ(lookup_error(list, "strict al x"), "Ambiguous strict command \"al x\": alpha, alpine.");
  char text[] = "loose anything = 1";
  char* p = text;
  EXPECT_EQ(lookup_cmd(&p, list, "", 0, 1), loose);
  EXPECT_STREQ(p, "anything = 1");
  char alone[] = "strict";
  p = alone;
  EXPECT_EQ(lookup_cmd(&p, list, "", 0, 1), strict);
}

TEST(CommandTree, AliasesFollowReplacementAndDeletion) {
  t::reset_output();
  static cmd_list_element* list = nullptr;
  add_cmd("original", class_run, noop, "Original.", &list);
  cmd_list_element* alias = add_alias_cmd("o", "original", class_run, 1, &list);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(add_alias_cmd("x", "missing", class_run, 1, &list), nullptr);
  cmd_list_element* replacement = add_cmd("original", class_run, noop, "Replacement.", &list);
  EXPECT_EQ(alias->alias_target, replacement);
  char text[] = "o";
  char* p = text;
  EXPECT_EQ(lookup_cmd(&p, list, "", 0, 1), replacement);
  delete_cmd("original", &list);
  EXPECT_EQ(names(list), "");
}

TEST(CommandTree, DeprecatedCommandsWarnOnce) {
  t::reset_output();
  cmd_list_element* saved = cmdlist;
  cmdlist = nullptr;
  cmd_list_element* old = add_cmd("oldcmd", class_run, noop, "Old.", &cmdlist);
  deprecate_cmd(old, "newcmd");
  cmd_list_element* plain = add_cmd("plain", class_run, noop, "Plain.", &cmdlist);
  cmd_list_element* a = add_alias_cmd("pl", "plain", class_run, 0, &cmdlist);
  deprecate_cmd(a, nullptr);
  char text[] = "oldcmd";
  char* p = text;
  deprecated_cmd_warning(&p);
  deprecated_cmd_warning(&p);
  char alias_text[] = "pl";
  p = alias_text;
  EXPECT_EQ(lookup_cmd(&p, cmdlist, "", 0, 1), plain);
  EXPECT_EQ(t::take_stdout(),
            "Warning: command 'oldcmd' is deprecated.\nUse 'newcmd'.\n\n"
            "Warning: 'pl', an alias for the command 'plain' is deprecated.\nNo alternative known.\n\n");
  static cmd_list_element* test_list = cmdlist;
  (void)test_list;
  cmdlist = saved;
}

TEST(CommandTree, DocSummaries) {
  t::reset_output();
  print_doc_line(nullptr, "lower case, then more.");
  print_doc_line(nullptr, "\nempty");
  print_doc_line(nullptr, "No stop at all");
  EXPECT_EQ(t::take_stdout(), "Lower caseNo stop at all");
}

TEST(Settings, BooleanWords) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{nullptr, 1}, {"", 1}, {"o", 1}, {"on  ", 1}, {"1", 1}, {"y", 1}, {"en", 1},
               {"of", 0},    {"0", 0}, {"n", 0}, {"dis", 0}};
  for (const Case& c : cases) EXPECT_EQ(parse_binary_operation(c.text), c.value) << (c.text ? c.text : "null");
  EXPECT_THROW(parse_binary_operation("maybe"), dorv_exception);
  struct AutoCase {
    const char* text;
    int value;
  } auto_cases[] = {{"a", AUTO_BOOLEAN_AUTO}, {"-1", AUTO_BOOLEAN_AUTO}, {"on", AUTO_BOOLEAN_TRUE},
                    {"off\n", AUTO_BOOLEAN_FALSE}};
  for (const AutoCase& c : auto_cases) EXPECT_EQ(parse_auto_binary_operation(c.text), c.value) << c.text;
  for (const char* bad : {"-", "", "x"}) {
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { parse_auto_binary_operation(bad); });
    EXPECT_STREQ(e.message, "\"on\", \"off\" or \"auto\" expected.") << bad;
  }
}

TEST(Settings, EnumAndAutoBooleanThroughSetAndShow) {
  t::reset_output();
  static cmd_list_element* set_list = nullptr;
  static cmd_list_element* show_list = nullptr;
  static const char* flavors[] = {"att", "intel", "in", nullptr};
  static const char* flavor = flavors[0];
  static int mode = AUTO_BOOLEAN_AUTO;
  add_setshow_enum_cmd("flavor", class_support, flavors, &flavor, "Set the flavor.", "Show the flavor.",
                       nullptr, nullptr, nullptr, &set_list, &show_list);
  add_setshow_auto_boolean_cmd("mode", class_support, &mode, "Set the mode.", "Show the mode.", nullptr,
                               nullptr, nullptr, &set_list, &show_list);
  auto run = [&](cmd_list_element* list, const char* line) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s", line);
    char* p = buf;
    cmd_list_element* c = lookup_cmd(&p, list, "", 0, 1);
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { do_setshow_command(*p ? p : nullptr, 0, c); });
    return e.message != nullptr ? std::string(e.message) : t::take_stdout();
  };
  EXPECT_EQ(run(set_list, "flavor i"), "Ambiguous item \"i\".");
  EXPECT_EQ(run(set_list, "flavor int"), "");
  EXPECT_EQ(run(show_list, "flavor"), "The flavor is \"intel\".\n");
  EXPECT_EQ(run(set_list, "flavor in"), "");
  EXPECT_EQ(flavor, flavors[2]);
  EXPECT_EQ(run(set_list, "flavor x"), "Undefined item: \"x\".");
  EXPECT_EQ(run(set_list, "flavor"), "Requires an argument. Valid arguments are att, intel, in.");
  EXPECT_EQ(run(show_list, "mode"), "The mode is auto.\n");
  EXPECT_EQ(run(set_list, "mode of"), "");
  EXPECT_EQ(run(show_list, "mode"), "The mode is off.\n");
}

}  // namespace
