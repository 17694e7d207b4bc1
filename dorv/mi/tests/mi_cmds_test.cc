// The command table: every name is found in its hash, nothing else is, and each row has
// at most one way of being carried out.
#include <gtest/gtest.h>

#include <string>

#include "dorv/mi/mi_cmds.h"

namespace {

TEST(CommandTable, EveryRowIsFoundByItsExactName) {
  int rows = 0, cli = 0, text = 0, words = 0, none = 0;
  for (const mi_cmd* c = mi_cmds; c->name != nullptr; c++, rows++) {
    EXPECT_EQ(mi_lookup(c->name), c) << c->name;
    std::string upper = c->name;
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(mi_lookup(upper.c_str()), nullptr) << upper;
    EXPECT_EQ(mi_lookup((std::string(c->name) + " ").c_str()), nullptr) << c->name;
    // A prefix is found only when it is a name of its own.
    std::string shorter = std::string(c->name).substr(0, std::string(c->name).size() - 1);
    const mi_cmd* prefix = mi_lookup(shorter.c_str());
    if (prefix != nullptr) EXPECT_EQ(prefix->name, shorter) << c->name;
    int ways = (c->cli.cmd != nullptr) + (c->args_func != nullptr) + (c->argv_func != nullptr);
    EXPECT_LE(ways, 1) << c->name;
    cli += c->cli.cmd != nullptr;
    // Rows whose handlers are not built yet count with the rows of no implementation.
    text += c->args_func != nullptr;
    words += c->argv_func != nullptr;
    none += ways == 0;
  }
  EXPECT_EQ(rows, 131);
  EXPECT_EQ(cli, 16);
  EXPECT_GE(text, 10);
  EXPECT_GE(words, 4);
  EXPECT_EQ(cli + text + words + none, 131);
  EXPECT_EQ(mi_lookup(""), nullptr);
  EXPECT_EQ(mi_lookup("frobnicate"), nullptr);
}

TEST(CommandTable, ConsoleRowsAndWhetherTheyTakeArguments) {
  struct Case {
    const char* name;
    const char* cli;
    int args_p;
  } cases[] = {{"break-after", "ignore", 1},       {"break-list", "info break", 0},
               {"break-info", "info break", 1},    {"dorv-version", "show version", 0},
               {"target-detach", "detach", 0},     {"file-exec-and-symbols", "file", 1},
               {"exec-arguments", "set args", 1},  {"break-delete", "delete breakpoint", 1}};
  for (const Case& c : cases) {
    const mi_cmd* row = mi_lookup(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_STREQ(row->cli.cmd, c.cli) << c.name;
    EXPECT_EQ(row->cli.args_p, c.args_p) << c.name;
  }
  EXPECT_NE(mi_lookup("exec-run")->args_func, nullptr);
  EXPECT_NE(mi_lookup("list-features")->argv_func, nullptr);
  const mi_cmd* missing = mi_lookup("symbol-type");
  EXPECT_EQ(missing->cli.cmd, nullptr);
  EXPECT_EQ(missing->args_func, nullptr);
  EXPECT_EQ(missing->argv_func, nullptr);
}

}  // namespace
