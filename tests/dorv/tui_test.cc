// The text windows: the "tui" interpreter in line mode over pipes, and the windows
// themselves on a terminal, driven in tmux at fixed sizes and read back from its pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/dorv/dorv_run.h"
#include "tests/harness/harness.h"

namespace ixo::test {
namespace {

TEST(DorvTui, LineModeOverPipes) {
  expect_dorv_cases({
      {"window commands need a terminal",
       dorv_batch({"layout src", "focus next", "winheight src 5", "tabset 4", "refresh", "info win", "print 1"}),
       "", "$1 = 1\n",
       "Cannot enable the TUI when output is not a terminal\n"
       "Cannot enable the TUI when output is not a terminal\n"
       "Cannot enable the TUI when output is not a terminal\n"
       "Cannot enable the TUI when output is not a terminal\n"
       "Cannot enable the TUI when output is not a terminal\n"},
      {"border settings",
       dorv_batch({"show tui border-kind", "show tui border-mode", "show tui active-border-mode",
                   "set tui border-kind ascii", "set tui border-mode reverse",
                   "set tui active-border-mode half-standout", "show tui border-kind",
                   "show tui border-mode", "show tui active-border-mode", "set tui border-kind round"}),
       "",
       "The kind of border for TUI windows is \"acs\".\n"
       "The attribute mode to use for the TUI window borders is \"normal\".\n"
       "The attribute mode to use for the active TUI window border is \"bold-standout\".\n"
       "The kind of border for TUI windows is \"ascii\".\n"
       "The attribute mode to use for the TUI window borders is \"reverse\".\n"
       "The attribute mode to use for the active TUI window border is \"half-standout\".\n",
       "Undefined item: \"round\".\n"},
      // Started over pipes, dorvtui goes on in line mode without a word.
      {"dorvtui over pipes", {"-nx", "-q"}, "print 3\n", "(dorv) $1 = 3\n(dorv) ", "", 0, {}, {}, "dorvtui"},
      {"interpreter-exec tui", {"-nx", "-q", "-i", "mi2"},
       "-interpreter-exec tui \"print 1\"\n",
       "(dorv) \n^error,msg=\"mi_cmd_interpreter_exec: interpreter \\\"tui\\\" does not support "
       "command execution\"\n(dorv) \n"},
  });
}

std::string shell_output(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The pane drops the blanks at the ends of its lines.
std::string without_trailing_blanks(std::string text) {
  for (size_t at; (at = text.find(" \n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// One tmux server of its own running the debugger in a pane of a fixed size.
class Pane {
 public:
  Pane(const std::string& program, int width, int height, const std::string& term = "xterm",
       const std::string& options = "")
      : tmux_("tmux -L ixo-tui-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    std::string command = "cd " + dir_.path() + " && exec env -i TERM=" + term + " HOME=" + dir_.path() +
                          " PATH=/usr/bin:/bin " + program_path(program) + " -nx -q" + options;
    std::system((tmux_ + " new-session -d -x " + std::to_string(width) + " -y " +
                 std::to_string(height) + " -s t " + shell_quoted(command))
                    .c_str());
  }
  ~Pane() { std::system((tmux_ + " kill-server 2>/dev/null").c_str()); }

  // Keys as tmux names them (C-x, Enter) or literal text.
  void keys(const std::string& names) { std::system((tmux_ + " send-keys -t t " + names).c_str()); }
  void type(const std::string& text) { keys("-l " + shell_quoted(text)); }
  void line(const std::string& text) {
    type(text);
    keys("Enter");
  }
  void resize(int width, int height) {
    std::system((tmux_ + " resize-window -t t -x " + std::to_string(width) + " -y " +
                 std::to_string(height))
                    .c_str());
  }
  std::string screen() { return shell_output(tmux_ + " capture-pane -p -t t"); }
  // Waits up to 20 seconds for the screen to show text after the last text after.
  bool shows(const std::string& text, const std::string& after = "") {
    for (int i = 0; i < 200; i++) {
      std::string s = screen();
      size_t from = after.empty() ? 0 : s.rfind(after);
      if (from != std::string::npos && s.find(text, from) != std::string::npos) return true;
      usleep(100000);
    }
    return false;
  }
  bool matches(const std::string& pattern) {
    for (int i = 0; i < 200; i++) {
      if (std::regex_search(screen(), std::regex(pattern))) return true;
      usleep(100000);
    }
    return false;
  }
  // Runs a command and waits for output seen nowhere on the screen before.
  bool run_plain(const std::string& command, std::string expected) {
    expected = without_trailing_blanks(expected);
    line(command);
    return shows(expected) || (std::fprintf(stderr, "%s\n", screen().c_str()), false);
  }
  // Runs a command and waits for the prompt that follows its output.
  bool run(const std::string& command, std::string expected) {
    expected = without_trailing_blanks(expected);
    std::string marker = "echo mark" + std::to_string(++marks_) + "\\n";
    line(command);
    line(marker);
    return shows(expected + "(dorv) echo mark" + std::to_string(marks_)) ||
           (std::fprintf(stderr, "%s\n", screen().c_str()), false);
  }

 private:
  static inline int count_ = 0;
  int marks_ = 0;
  ScratchDir dir_;
  std::string tmux_;
};

bool have_tmux() { return std::system("command -v tmux >/dev/null") == 0; }

std::string row(const std::string& screen, int n) {
  size_t start = 0;
  for (int i = 0; i < n && start != std::string::npos; i++) {
    start = screen.find('\n', start);
    if (start != std::string::npos) start++;
  }
  if (start == std::string::npos) return "";
  return screen.substr(start, screen.find('\n', start) - start);
}

const std::string kSourceBorder = "   +" + std::string(75, '-') + "+";

// C-x a switches the windows on with the source and command layout and back to line mode.
TEST(DorvTui, SwitchWithControlXA) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(pane.shows("(dorv)"));
  pane.line("set tui border-kind ascii");
  pane.keys("C-x a");
  ASSERT_TRUE(pane.shows(kSourceBorder));
  // The command window expands the tab.
  ASSERT_TRUE(pane.run("info win", "info win\n        SRC     (15 lines)  <has focus>\n        CMD     (8 lines)\n"));
  std::string s = pane.screen();
  EXPECT_EQ(row(s, 0), kSourceBorder);
  EXPECT_EQ(row(s, 1), "   |" + std::string(75, ' ') + "|");
  EXPECT_EQ(row(s, 14), kSourceBorder);
  // Back to line mode: the prompt works, and so does line editing.
  pane.keys("C-x a");
  pane.type("prunt 7");
  pane.keys("C-b C-b C-b C-b C-h i End Enter");
  EXPECT_TRUE(pane.shows("$1 = 7\n(dorv)")) << pane.screen();
}

TEST(DorvTui, DorvtuiStartsWithTheWindowsOn) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorvtui", 80, 24);
  EXPECT_TRUE(pane.run("info win", "        CMD     (8 lines)\n"));
}

TEST(DorvTui, UnknownTerminalGoesOnInLineMode) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorvtui", 80, 24, "no-such-terminal");
  EXPECT_TRUE(pane.shows("warning: Cannot enable the TUI: error opening terminal [TERM=no-such-terminal]"))
      << pane.screen();
  pane.line("print 4");
  EXPECT_TRUE(pane.shows("$1 = 4\n(dorv)")) << pane.screen();
}

TEST(DorvTui, LayoutsFocusAndHeights) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(pane.shows("(dorv)"));
  pane.line("set tui border-kind ascii");
  pane.keys("C-x a");
  ASSERT_TRUE(pane.shows(kSourceBorder));
  EXPECT_TRUE(pane.run("layout s", "warning: Ambiguous command input.\nwarning: Invalid layout specified.\n"
                                   "Usage: layout prev | next | <layout_name> \n\n"));
  EXPECT_TRUE(pane.run("layout nowhere", "warning: Invalid layout specified.\n"
                                         "Usage: layout prev | next | <layout_name> \n\n"));
  EXPECT_TRUE(pane.run("layout SP\ninfo win", "        SRC     (8 lines)  <has focus>\n        ASM     (8 lines)\n"
                                             "        CMD     (8 lines)\n"));
  // The disassembly window starts on the source window's last line.
  std::string s = pane.screen();
  EXPECT_EQ(row(s, 7), kSourceBorder);
  EXPECT_EQ(row(s, 14), kSourceBorder);
  EXPECT_TRUE(pane.run("focus next", "Focus set to ASM window.\n"));
  EXPECT_TRUE(pane.run("fs prev", "Focus set to SRC window.\n"));
  EXPECT_TRUE(pane.run("focus regs", "warning: Invalid window specified. \n"
                                     "The window name specified must be valid and visible.\n\n"
                                     "Focus set to SRC window.\n"));
  EXPECT_TRUE(pane.run("focus", "warning: Incorrect Number of Arguments.\nUsage: focus {<win> | next | prev}\n\n"));
  EXPECT_TRUE(pane.run("winheight src 1", "warning: Invalid window height specified.\n"
                                          "Usage: winheight <win_name> [+ | -] <#lines>\n\n"));
  EXPECT_TRUE(pane.run("winheight asm 0", "warning: Invalid window height specified.\n"
                                          "Usage: winheight <win_name> [+ | -] <#lines>\n\n"));
  EXPECT_TRUE(pane.run("winheight regs 5", "warning: Invalid window specified. \n"
                                           "The window name specified must be valid and visible.\n\n"));
  EXPECT_TRUE(pane.run("winheight", "Usage: winheight <win_name> [+ | -] <#lines>\n"));
  EXPECT_TRUE(pane.run("tabset 0", "warning: Tab widths greater than 0 must be specified.\n"));
  EXPECT_TRUE(pane.run("tabset 4\nrefresh", ""));
  // An odd share goes to the second window when both are as tall.
  EXPECT_TRUE(pane.run_plain("winheight cmd 5\ninfo win", "        SRC     (9 lines)  <has focus>\n"
                                                         "        ASM     (10 lines)\n        CMD     (5 lines)\n"));
  EXPECT_TRUE(pane.run_plain("wh src +1\ninfo win", "        SRC     (10 lines)  <has focus>\n"
                                                   "        ASM     (10 lines)\n        CMD     (4 lines)\n"));
  EXPECT_TRUE(pane.run_plain("winheight cmd 10\ninfo win", "        SRC     (7 lines)  <has focus>\n"
                                                          "        ASM     (7 lines)\n        CMD     (10 lines)\n"));

  // C-x 2 cycles from split through the data layouts; C-x 1 keeps one window; C-x o moves
  // the focus on.
  pane.keys("C-x 2");
  EXPECT_TRUE(pane.run("info win", "        ASM     (7 lines)  <has focus>\n        REGS    (7 lines)\n"
                                   "        CMD     (10 lines)\n"));
  pane.keys("C-x 2");
  EXPECT_TRUE(pane.run("info win", "        SRC     (7 lines)  <has focus>\n        REGS    (7 lines)\n"
                                   "        CMD     (10 lines)\n"));
  pane.keys("C-x o");
  EXPECT_TRUE(pane.run("info win", "        SRC     (7 lines)\n        REGS    (7 lines)  <has focus>\n"
                                   "        CMD     (10 lines)\n"));
  pane.keys("C-x 1");
  EXPECT_TRUE(pane.run("info win", "        SRC     (13 lines)  <has focus>\n        CMD     (10 lines)\n"));
  // A "$" name of a layout shows it instead of displaying an expression; a lone "$" is
  // ambiguous and is displayed as usual.
  EXPECT_TRUE(pane.run("display $fregs\ninfo win", "        SRC     (7 lines)  <has focus>\n"
                                                    "        REGS    (7 lines)\n        CMD     (10 lines)\n"));
  EXPECT_TRUE(pane.run("display $", "warning: Ambiguous command input.\n"));
  EXPECT_TRUE(pane.run("layout src", ""));
  EXPECT_TRUE(pane.run("layout prev\ninfo win", "        ASM     (7 lines)  <has focus>\n"
                                                "        REGS    (7 lines)\n        CMD     (10 lines)\n"));
}

TEST(DorvTui, XdbToggles) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24, "xterm", " -xdb");
  ASSERT_TRUE(pane.shows("(dorv)"));
  pane.line("set tui border-kind ascii");
  EXPECT_TRUE(pane.run("td\ninfo win", "        ASM     (15 lines)  <has focus>\n        CMD     (8 lines)\n"));
  EXPECT_TRUE(pane.run("ts\ninfo win", "        SRC     (8 lines)\n        ASM     (8 lines)  <has focus>\n"
                                       "        CMD     (8 lines)\n"));
  // With split set, td only flips the display mode.
  EXPECT_TRUE(pane.run("td\ninfo win", "        SRC     (8 lines)\n        ASM     (8 lines)  <has focus>\n"
                                       "        CMD     (8 lines)\n"));
  EXPECT_TRUE(pane.run("ts\ninfo win", "        SRC     (15 lines)  <has focus>\n        CMD     (8 lines)\n"));
  EXPECT_TRUE(pane.run_plain("w 12\ninfo win", "        SRC     (12 lines)  <has focus>\n        CMD     (11 lines)\n"));
  EXPECT_TRUE(pane.run("w 0", "warning: Invalid window height specified.\nUsage: w <#lines>\n\n"));
}

TEST(DorvTui, WindowsFollowTheTerminalSize) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(pane.shows("(dorv)"));
  pane.line("set tui border-kind ascii");
  pane.keys("C-x a");
  ASSERT_TRUE(pane.shows(kSourceBorder));
  // The size is taken at the next key read after the signal, which may come after a
  // key already sent: keys go on until the screen shows the new size.
  auto resize = [&](int width, int height) {
    pane.resize(width, height);
    std::string border = "   +" + std::string(width - 5, '-') + "+";
    for (int i = 0; i < 100 && row(pane.screen(), 0) != border; i++) {
      pane.keys("Enter");
      usleep(200000);
    }
    return row(pane.screen(), 0) == border;
  };
  EXPECT_TRUE(resize(100, 30));
  EXPECT_TRUE(pane.run_plain("info win", "        SRC     (18 lines)  <has focus>\n        CMD     (11 lines)\n"));
  EXPECT_TRUE(resize(60, 20));
  EXPECT_TRUE(pane.run_plain("info win", "        SRC     (13 lines)  <has focus>\n        CMD     (6 lines)\n"));
  EXPECT_EQ(row(pane.screen(), 12), "   +" + std::string(55, '-') + "+");
}

TEST(DorvTui, CommandWindowOutputAndKeys) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(pane.shows("(dorv)"));
  pane.keys("C-x a");
  ASSERT_TRUE(pane.shows("(dorv)"));
  // One ^Z is dropped; two hide the rest of their line, newline included.
  EXPECT_TRUE(pane.run("echo a\\032b\\n", "ab\n"));
  EXPECT_TRUE(pane.run("echo x\\032\\032hidden\\ny\\n", "xy\n"));
  // Text written through the output object keeps its place among the rest.
  EXPECT_TRUE(pane.run("apropos winheight", "wh -- Set the height of a specified window\n"
                                            "winheight -- Set the height of a specified window\n"));
  // A tab typed into the line shows as ^I.
  pane.type("echo ");
  pane.keys("C-v Tab");
  EXPECT_TRUE(pane.shows("(dorv) echo ^I"));
  pane.keys("C-u");
  pane.keys("Tab Tab");
  EXPECT_TRUE(pane.matches("Display all [0-9]+ possibilities\\? \\(y or n\\)")) << pane.screen();
  pane.keys("n");
  // Single-key mode: w runs "where", another letter starts one command line, q leaves.
  pane.keys("C-x s");
  pane.type("w");
  EXPECT_TRUE(pane.shows("No stack.")) << pane.screen();
  pane.type("print 5");
  pane.keys("Enter");
  EXPECT_TRUE(pane.shows("$1 = 5")) << pane.screen();
  pane.type("q");
  EXPECT_TRUE(pane.run("print 6", "$2 = 6\n"));
}

}  // namespace
}  // namespace ixo::test
