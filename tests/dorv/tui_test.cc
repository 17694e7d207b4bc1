// The text windows: the "tui" interpreter in line mode over pipes, and the windows
// themselves on a terminal, driven in tmux at fixed sizes and read back from its pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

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
      // The console's command refuses it the same way instead of running nothing.
      {"console interpreter-exec tui", {"-nx", "-q"}, "interpreter-exec tui \"print 1\"\necho after\\n\n",
       "(dorv) (dorv) after\n(dorv) ", "interpreter \"tui\" does not support command execution\n"},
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
  // FILES are written into the debugger's working directory before it starts.
  Pane(const std::string& program, int width, int height, const std::string& term = "xterm",
       const std::string& options = "", const std::vector<std::pair<std::string, std::string>>& files = {})
      : tmux_("tmux -L ixo-tui-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    for (const auto& [name, contents] : files) dir_.write(name, contents);
    std::string command = "cd " + dir_.path() + " && exec env -i TERM=" + term + " HOME=" + dir_.path() +
                          " PATH=/usr/bin:/bin " + program_path(program) + " -nx -q" + options;
    std::system((tmux_ + " new-session -d -x " + std::to_string(width) + " -y " +
                 std::to_string(height) + " -s t " + shell_quoted(command))
                    .c_str());
  }
  ~Pane() { std::system((tmux_ + " kill-server 2>/dev/null").c_str()); }

  // Keys as tmux names them (C-x, Enter) or literal text.
  void keys(const std::string& names) { std::system((tmux_ + " send-keys -t t " + names).c_str()); }
  void type(const std::string& text) { keys("-l -- " + shell_quoted(text)); }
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
  // The screen with its attributes as escape sequences.
  std::string attributed_screen() { return shell_output(tmux_ + " capture-pane -p -e -t t"); }
  std::string pane_value(const std::string& name) {
    std::string value = shell_output(tmux_ + " display-message -p -t t '#{" + name + "}'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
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

// At the first prompt of an 80-column pane: ascii borders, and C-x a switches the windows on.
bool windows_on(Pane& pane) {
  if (!pane.shows("(dorv)")) return false;
  pane.line("set tui border-kind ascii");
  pane.keys("C-x a");
  return pane.shows(kSourceBorder);
}

// C-x a switches the windows on with the source and command layout and back to line mode.
TEST(DorvTui, SwitchWithControlXA) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(windows_on(pane));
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
  ASSERT_TRUE(windows_on(pane));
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
  // The register commands of the xdb set show the data window.
  pane.line("gr");
  EXPECT_TRUE(pane.shows("[ Register Values Unavailable ]")) << pane.screen();
  EXPECT_TRUE(pane.run("+r\n-r\ninfo win", "        SRC     (7 lines)  <has focus>\n        REGS    (6 lines)\n"
                                             "        CMD     (11 lines)\n"));
}

TEST(DorvTui, WindowsFollowTheTerminalSize) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(windows_on(pane));
  // The size is taken at the prompt or at the next key read after the signal, which
  // may come after a key already sent: keys go on until the screen shows the new size.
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

// A terminal too short for the layout still has a command window to read the lines from:
// dorvtui started on two lines, and a session squeezed to one line, go on and take the
// full size again (without the pager, which a window of one line stops at every line).
TEST(DorvTui, TerminalTooShortForTheWindows) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  auto grow_and_print = [](Pane& pane) {
    pane.resize(80, 24);
    // The source window again, with room for its message.
    auto grown = [&] { return pane.screen().find("[ No Source Available ]") != std::string::npos; };
    for (int i = 0; i < 100 && !grown(); i++) {
      pane.keys("Enter");
      usleep(200000);
    }
    EXPECT_TRUE(grown()) << pane.screen();
    // The Returns that waited for the size repeated the last print.
    EXPECT_TRUE(pane.run("print 9", " = 9\n"));
  };
  {
    Pane pane("dorvtui", 80, 2);
    ASSERT_TRUE(pane.shows("(dorv)")) << pane.screen();
    pane.line("set pagination off");
    pane.line("print 7");
    grow_and_print(pane);
  }
  Pane pane("dorv", 80, 24);
  pane.line("set pagination off");
  ASSERT_TRUE(windows_on(pane));
  pane.resize(80, 1);
  for (int i = 0; i < 100 && row(pane.screen(), 1) != ""; i++) usleep(100000);
  pane.keys("Enter");
  pane.line("print 8");
  grow_and_print(pane);
}

// A resize while the prompt waits: the windows follow without a key, and the line typed so
// far stays to be finished.
TEST(DorvTui, ResizeAtThePromptKeepsTheTypedLine) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(windows_on(pane));
  pane.type("info w");
  ASSERT_TRUE(pane.shows("(dorv) info w"));
  pane.resize(60, 20);
  ASSERT_TRUE(pane.shows("   +" + std::string(55, '-') + "+\n")) << pane.screen();
  EXPECT_TRUE(pane.shows("(dorv) info w")) << pane.screen();
  EXPECT_TRUE(pane.run_plain("in", "        SRC     (13 lines)  <has focus>\n        CMD     (6 lines)\n"));
}

// A resize while the program has the terminal signals the program's process group only: the
// windows take the new size when the debugger reads its next line.
TEST(DorvTui, ResizeWhileTheProgramRunsIsTakenAtThePrompt) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24, "xterm", " " + fixture_path("tui_read"));
  ASSERT_TRUE(windows_on(pane));
  pane.line("run");
  ASSERT_TRUE(pane.shows("Starting program"));
  pane.resize(60, 20);
  // The program's line: it reads it and exits.
  pane.line("x");
  ASSERT_TRUE(pane.shows("   +" + std::string(55, '-') + "+\n")) << pane.screen();
  EXPECT_TRUE(pane.run_plain("info win", "        SRC     (13 lines)  <has focus>\n        CMD     (6 lines)\n"));
}

// After a resize at the prompt the Return that shows the new size repeats nothing, and the
// resize puts no byte into the next line.
TEST(DorvTui, ReturnAfterAResizeRepeatsNothing) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24);
  ASSERT_TRUE(windows_on(pane));
  ASSERT_TRUE(pane.run_plain("print 1+1", "$1 = 2\n(dorv)"));
  pane.resize(100, 30);
  ASSERT_TRUE(pane.shows("   +" + std::string(95, '-') + "+\n")) << pane.screen();
  pane.keys("Enter");
  pane.resize(60, 20);
  ASSERT_TRUE(pane.shows("   +" + std::string(55, '-') + "+\n")) << pane.screen();
  EXPECT_TRUE(pane.run("print 3", "$2 = 3\n"));
  EXPECT_EQ(pane.screen().find("Undefined command"), std::string::npos) << pane.screen();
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


std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Whether TEXT starts in standout on the attributed screen (colour resets aside).
bool in_standout(std::string attributed, const std::string& text) {
  attributed = std::regex_replace(attributed, std::regex("\033\\[(39|49)m"), "");
  return std::regex_search(attributed, std::regex("\033\\[[0-9;]*7m" + std::regex_replace(text, std::regex("[()+*?.]"), "\\$&")));
}

std::string fixture_source() { return read_file(IXO_SOURCE_DIR "/tests/dorv/fixtures/tui_prog.c"); }

// The debugger on the windows' program in the source layout, with ascii borders; the
// source beside it unless left out.
struct ProgramPane {
  Pane pane;
  explicit ProgramPane(const std::string& program = "tui_prog", bool with_source = true, int width = 80,
                       int height = 24)
      : pane("dorv", width, height, "xterm", " " + fixture_path(program),
             with_source ? std::vector<std::pair<std::string, std::string>>{{"tui_prog.c", fixture_source()}}
                         : std::vector<std::pair<std::string, std::string>>{}) {}
  bool start() {
    if (!pane.shows("(dorv)")) return false;
    pane.line("set tui border-kind ascii");
    pane.keys("C-x a");
    return pane.shows("PC: 0x");
  }
  // Runs a command and waits for the window row to read TEXT (blanks at its end dropped).
  bool row_becomes(const std::string& command, int n, const std::string& text) {
    if (!command.empty()) pane.line(command);
    for (int i = 0; i < 200; i++) {
      if (rtrim(row(pane.screen(), n)) == rtrim(text)) return true;
      usleep(100000);
    }
    std::fprintf(stderr, "row %d is not \"%s\":\n%s\n", n, text.c_str(), pane.screen().c_str());
    return false;
  }
};

// The source row of window line LINE_TEXT with MARKER in the execution column, as drawn at
// 80 columns: the marker, the border, the line and the border at column 79.
std::string source_row(const std::string& marker, const std::string& text) {
  std::string inside = text;
  inside.resize(75, ' ');
  return marker + "|" + inside + "|";
}

TEST(DorvTuiContents, SourceWindowFollowsTheProgram) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  ProgramPane p;
  ASSERT_TRUE(p.start()) << p.pane.screen();
  // Before a run: nothing to show, the status line without a process.
  std::string s = p.pane.screen();
  EXPECT_EQ(row(s, 7), source_row("   ", "             [ No Source Available ]"));
  EXPECT_EQ(rtrim(row(s, 15)), "exec No process In:" + std::string(42, ' ') + "Line: ??   PC: 0x0");
  // A listing moves the window: numbers padded to the tab stop, tabs expanded, control
  // characters shown, a wide line cut at the border.
  ASSERT_TRUE(p.row_becomes("list third", 1,
                            source_row("   ", "1       /* The text windows' program: a loop, calls three deep, a tab and a")));
  s = p.pane.screen();
  EXPECT_EQ(row(s, 0), "   +--tui_prog.c" + std::string(63, '-') + "+");
  EXPECT_EQ(row(s, 3), source_row("   ", "3       /* a control character: ^X */"));
  EXPECT_EQ(row(s, 5), source_row("   ", "5               return x * 3;"));

  // The execution point: the breakpoint hit, the line in standout, the pc's line about the
  // middle of the window.
  ASSERT_TRUE(p.row_becomes("break first\nrun", 6, source_row("B+>", "13        return second(x) + 2;")));
  s = p.pane.screen();
  EXPECT_EQ(row(s, 1), source_row("   ", "8       int second(int x) {"));
  EXPECT_EQ(row(s, 13), source_row("   ", "20        /* A line wider than the window: --------------------------------"));
  EXPECT_TRUE(std::regex_match(rtrim(row(s, 15)), std::regex("child process [0-9]+ In: first +Line: 13   PC: 0x[0-9a-f]+")))
      << row(s, 15);
  EXPECT_TRUE(in_standout(p.pane.attributed_screen(), "13        return second(x) + 2;"));
  // Markers follow breakpoints as they are added, disabled and deleted.
  EXPECT_TRUE(p.row_becomes("break 18", 11, source_row("b+ ", "18        for (i = 0; i < 3; i++)")));
  EXPECT_TRUE(p.row_becomes("disable 2", 11, source_row("b- ", "18        for (i = 0; i < 3; i++)")));
  EXPECT_TRUE(p.row_becomes("delete 2", 11, source_row("   ", "18        for (i = 0; i < 3; i++)")));
  // A hardware breakpoint hit refills the window around its line.
  EXPECT_TRUE(p.row_becomes("hbreak third", 0, "   +--tui_prog.c" + std::string(63, '-') + "+"));
  EXPECT_TRUE(p.row_becomes("continue", 5, source_row("H+>", "5               return x * 3;")));
  EXPECT_EQ(row(p.pane.screen(), 1), source_row("   ", "1       /* The text windows' program: a loop, calls three deep, a tab and a"));
  // Up and down move only the mark while the line is shown.
  EXPECT_TRUE(p.row_becomes("up", 9, source_row("  >", "9         return third(x) + 1;")));
  EXPECT_EQ(row(p.pane.screen(), 5), source_row("H+ ", "5               return x * 3;"));
  EXPECT_TRUE(std::regex_search(row(p.pane.screen(), 15), std::regex("In: second +Line: 9 ")));
  EXPECT_TRUE(p.row_becomes("down", 5, source_row("H+>", "5               return x * 3;")));
  // Finishing leaves no mark of its own breakpoint on the caller's line.
  EXPECT_TRUE(p.row_becomes("finish", 9, source_row("  >", "9         return third(x) + 1;")));
  // A frame near the bottom of the window refills it with the line in the middle.
  EXPECT_TRUE(p.row_becomes("up 2", 6, source_row("  >", "19          counter += first(i);")));
  EXPECT_TRUE(std::regex_search(row(p.pane.screen(), 15), std::regex("In: main +Line: 19 ")));
  EXPECT_EQ(row(p.pane.screen(), 1), source_row("   ", "14      }"));
  EXPECT_TRUE(p.row_becomes("", 13, source_row("   ", "26")));
  // A temporary breakpoint leaves no mark once hit; next out of main into the C library,
  // which has no line information, leaves the window without source.
  p.pane.line("delete");
  p.pane.line("y");
  EXPECT_TRUE(p.row_becomes("tbreak 21\ncontinue", 8, source_row("  >", "21        return counter == 0;")));
  EXPECT_TRUE(p.row_becomes("next", 7, source_row("   ", "             [ No Source Available ]")));
  EXPECT_TRUE(p.pane.matches("child process [0-9]+ In: [^ ]+ +Line: \\?\\?   PC: 0x[0-9a-f]+")) << p.pane.screen();
}

TEST(DorvTuiContents, ScrollingAndMissingSource) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  {
    ProgramPane p;
    ASSERT_TRUE(p.start()) << p.pane.screen();
    ASSERT_TRUE(p.row_becomes("list third", 4, source_row("   ", "4       int third(int x) {")));
    // A count alone scrolls the focus window; a window name alone scrolls it a page
    // (its height less 3); the offset cuts the start of every line.
    EXPECT_TRUE(p.row_becomes("+ 3", 1, source_row("   ", "4       int third(int x) {")));
    EXPECT_TRUE(p.row_becomes("< 10", 1, source_row("   ", "t third(int x) {")));
    EXPECT_EQ(row(p.pane.screen(), 2), source_row("   ", "      return x * 3;"));
    EXPECT_TRUE(p.row_becomes("> 4", 1, source_row("   ", "  int third(int x) {")));
    EXPECT_TRUE(p.row_becomes("> 40", 1, source_row("   ", "4       int third(int x) {")));
    EXPECT_TRUE(p.row_becomes("+ src", 1, source_row("   ", "16      int main(void) {")));
    EXPECT_TRUE(p.row_becomes("-", 1, source_row("   ", "15")));
    EXPECT_TRUE(p.row_becomes("- 100", 1, source_row("   ", "1       /* The text windows' program: a loop, calls three deep, a tab and a")));
    // Past the last line the window stays.
    EXPECT_TRUE(p.row_becomes("+ 30", 1, source_row("   ", "1       /* The text windows' program: a loop, calls three deep, a tab and a")));
    EXPECT_TRUE(p.pane.run("+ 2 nowhere", "Invalid window specified. \nThe window name specified must be valid and visible.\n\n"));
    EXPECT_TRUE(p.pane.run("list 30,32", "Line number 30 out of range; tui_prog.c has 22 lines.\n"));
  }
  {
    // Without the source file the window says so; the program still runs and the status
    // line follows it (here the position-independent build).
    ProgramPane p("tui_prog_pie", false);
    ASSERT_TRUE(p.start()) << p.pane.screen();
    p.pane.line("break third");
    p.pane.line("run");
    ASSERT_TRUE(p.pane.matches("In: third +Line: 5    PC: 0x[0-9a-f]+")) << p.pane.screen();
    EXPECT_EQ(row(p.pane.screen(), 7), source_row("   ", "             [ No Source Available ]"));
  }
}

// A stepi that stops inside a statement prints the pc before the window's listing; the next
// scroll still moves the source window and lists nothing in the command window.
TEST(DorvTuiContents, ScrollAfterAStopInsideAStatement) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  ProgramPane p;
  ASSERT_TRUE(p.start()) << p.pane.screen();
  ASSERT_TRUE(p.row_becomes("break first\nrun", 6, source_row("B+>", "13        return second(x) + 2;")));
  ASSERT_TRUE(p.pane.run("stepi", ""));
  EXPECT_TRUE(p.row_becomes("+ 2", 1, source_row("   ", "10      }")));
  EXPECT_EQ(row(p.pane.screen(), 4), source_row("B+>", "13        return second(x) + 2;"));
  EXPECT_TRUE(p.row_becomes("- 1", 1, source_row("   ", "9         return third(x) + 1;")));
  EXPECT_EQ(p.pane.screen().find("in tui_prog.c"), std::string::npos) << p.pane.screen();
}

// The status line names the function by its print name, cut at its parameters: demangled
// while "print demangle" is on, the linkage name once it is off.
TEST(DorvTuiContents, StatusLineShowsThePrintName) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  Pane pane("dorv", 80, 24, "xterm", " " + fixture_path("tui_names"));
  ASSERT_TRUE(windows_on(pane));
  pane.line("break shapes::area");
  pane.line("run");
  EXPECT_TRUE(pane.matches("In: shapes::area +Line: 3 ")) << pane.screen();
  pane.line("up");
  EXPECT_TRUE(pane.matches("In: example_4 +Line: 6 ")) << pane.screen();
  pane.line("set print demangle off");
  pane.line("down");
  EXPECT_TRUE(pane.matches("In: _ZN6shapes4areaEii +Line: 3 ")) << pane.screen();
}

// The status line drops the target and process at 50 columns, and the pc too at 40.
TEST(DorvTuiContents, StatusLineOnNarrowTerminals) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  ProgramPane p("tui_prog", true, 50, 20);
  ASSERT_TRUE(p.start()) << p.pane.screen();
  p.pane.line("break first");
  p.pane.line("run");
  EXPECT_TRUE(p.pane.matches("\nIn: first +Line: 13   PC: 0x[0-9a-f]+ *\n")) << p.pane.screen();
  p.pane.resize(40, 20);
  for (int i = 0; i < 100 && !std::regex_search(p.pane.screen(), std::regex("\nIn: first +Line: 13 *\n")); i++) {
    p.pane.keys("Enter");
    usleep(200000);
  }
  EXPECT_TRUE(std::regex_search(p.pane.screen(), std::regex("\nIn: first +Line: 13 *\n"))) << p.pane.screen();
}

// The addresses of the instructions lldb lists for a function of the program.
std::vector<std::string> lldb_instructions(const std::string& program, const std::string& function) {
  RunResult r = run({"/usr/bin/lldb-14", {"--batch", "--no-lldbinit", "-o", "disassemble -n " + function, program}});
  std::vector<std::string> out;
  static const std::regex insn("\\[0x([0-9a-f]+)\\] <\\+[0-9]+>");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), insn); it != std::sregex_iterator(); ++it)
    out.push_back("0x" + (*it)[1].str());
  return out;
}

TEST(DorvTuiContents, DisassemblyWindow) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  std::vector<std::string> starts = lldb_instructions(fixture_path("tui_prog"), "first");
  ASSERT_GT(starts.size(), 10u);
  ProgramPane p;
  ASSERT_TRUE(p.start()) << p.pane.screen();
  p.pane.line("break first");
  p.pane.line("run");
  ASSERT_TRUE(p.pane.shows("B+>|")) << p.pane.screen();
  // The disassembly layout shows the function from its start (the pc is near it), each
  // line at one of lldb's instruction starts.
  p.pane.line("layout asm");
  ASSERT_TRUE(p.row_becomes("disassemble", 1, source_row("   ", starts[0] + " <first>        push   %ebp")));
  std::string s = p.pane.screen();
  for (int n = 1; n <= 11; n++) EXPECT_EQ(row(s, n).substr(4, starts[n - 1].size()), starts[n - 1]) << n;
  EXPECT_EQ(row(s, 5).substr(0, 4), "B+>|");
  // Forward by a whole window (its last line comes to the top), back by resynchronising
  // on the symbol before.
  EXPECT_TRUE(p.row_becomes("+", 1, row(s, 13)));
  EXPECT_TRUE(p.row_becomes("-", 1, source_row("   ", starts[0] + " <first>        push   %ebp")));
  // In the split layout both windows follow a step.
  p.pane.line("layout split");
  ASSERT_TRUE(p.pane.shows("|13        return second(x) + 2;")) << p.pane.screen();
  p.pane.line("step");
  EXPECT_TRUE(p.pane.matches("\\|9 +return third\\(x\\) \\+ 1;")) << p.pane.screen();
  EXPECT_TRUE(p.pane.matches("  >\\|0x[0-9a-f]+ <second\\+[0-9]+> ")) << p.pane.screen();
  EXPECT_TRUE(p.pane.matches("In: second +Line: 9 ")) << p.pane.screen();
}

TEST(DorvTuiContents, RegisterWindow) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  ProgramPane p("tui_prog", true, 80, 40);
  ASSERT_TRUE(p.start()) << p.pane.screen();
  // Without a process the values are unavailable.
  p.pane.line("tui reg general");
  ASSERT_TRUE(p.pane.shows("[ Register Values Unavailable ]")) << p.pane.screen();
  p.pane.line("break first");
  p.pane.line("run");
  ASSERT_TRUE(p.pane.shows("Breakpoint 1, first")) << p.pane.screen();
  ASSERT_TRUE(p.row_becomes("tui reg general", 0, "+--Register group: general" + std::string(53, '-') + "+"));
  // The cells hold what "info registers" prints; every text is wider than a third of the
  // window, so one column.
  ASSERT_TRUE(p.pane.run("info registers eax", "")) << p.pane.screen();
  std::smatch m;
  std::string s = p.pane.screen();
  ASSERT_TRUE(std::regex_search(s, m, std::regex("\n(eax +0x[0-9a-f]+ +-?[0-9]+)\n")));
  std::string printed = m[1];
  std::string cell = rtrim(row(s, 1).substr(1, 77));
  EXPECT_EQ(std::regex_replace(cell, std::regex(" +"), " "), std::regex_replace(printed, std::regex(" +"), " "));
  // After a step only the registers that changed are in standout: the pc, not the eax
  // that the instruction loads with the value it had.
  p.pane.line("stepi");
  ASSERT_TRUE(p.pane.shows("(dorv) stepi")) << p.pane.screen();
  bool standout_eip = false;
  for (int i = 0; i < 100 && !standout_eip; i++, usleep(100000)) standout_eip = in_standout(p.pane.attributed_screen(), "eip");
  EXPECT_TRUE(standout_eip) << p.pane.attributed_screen();
  std::string attributed = p.pane.attributed_screen();
  EXPECT_FALSE(in_standout(attributed, "eax"));
  EXPECT_FALSE(in_standout(attributed, "ebx"));
  EXPECT_TRUE(p.row_becomes("tui reg float", 0, "+--Register group: float" + std::string(55, '-') + "+"));
  EXPECT_TRUE(p.row_becomes("tui reg system", 0, "+--Register group: system" + std::string(54, '-') + "+"));
  // "next" goes through every group and back to the first.
  bool wrapped = false;
  for (int i = 0; i < 12 && !wrapped; i++) {
    p.pane.line("tui reg next");
    usleep(300000);
    wrapped = i > 0 && row(p.pane.screen(), 0).find("Register group: general") != std::string::npos;
  }
  EXPECT_TRUE(wrapped) << p.pane.screen();
  EXPECT_TRUE(p.pane.run("tui reg", "tui reg system -- Display only system registers\n\n"
                                     "Type \"help tui reg\" followed by tui reg subcommand name for full documentation.\n"
                                     "Type \"apropos word\" to search for commands related to \"word\".\n"
                                     "Command name abbreviations are allowed if unambiguous.\n"));
}

// The register window's bottom border is the row the source window's top border shares:
// the execution column drawn there keeps the register window's corner, at the first size
// and after a resize.
TEST(DorvTuiContents, RegisterWindowKeepsItsCornerAcrossAResize) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  ProgramPane p;
  ASSERT_TRUE(p.start()) << p.pane.screen();
  p.pane.line("break main");
  p.pane.line("run");
  ASSERT_TRUE(p.pane.shows("Breakpoint 1, main")) << p.pane.screen();
  // 24 rows: the register window on rows 0 to 7, above the source window.
  ASSERT_TRUE(p.row_becomes("layout regs", 0, "+--Register group: general" + std::string(53, '-') + "+"));
  p.pane.line("next");
  ASSERT_TRUE(p.pane.matches("Line: 19 ")) << p.pane.screen();
  EXPECT_EQ(row(p.pane.screen(), 7).substr(0, 3), "+--") << p.pane.screen();
  // 30 rows: the border on row 9.
  p.pane.resize(80, 30);
  ASSERT_TRUE(p.row_becomes("", 9, "+" + std::string(78, '-') + "+"));
  p.pane.line("next");
  ASSERT_TRUE(p.pane.matches("Line: 18 ")) << p.pane.screen();
  EXPECT_EQ(row(p.pane.screen(), 9).substr(0, 3), "+--") << p.pane.screen();
}

TEST(DorvTuiContents, HooksQueriesAndRepaint) {
  if (!have_tmux()) GTEST_SKIP() << "no tmux";
  ProgramPane p;
  ASSERT_TRUE(p.start()) << p.pane.screen();
  p.pane.line("break first");
  p.pane.line("run");
  ASSERT_TRUE(p.pane.shows("B+>|")) << p.pane.screen();
  // A query asks in the command window until it is answered.
  p.pane.line("run");
  ASSERT_TRUE(p.pane.shows("Start it from the beginning? (y or n)")) << p.pane.screen();
  p.pane.line("x");
  ASSERT_TRUE(p.pane.shows("Please answer y or n.\n")) << p.pane.screen();
  EXPECT_TRUE(p.pane.run("n", "Program not restarted.\n"));
  // "update" brings the window back to the frame.
  EXPECT_TRUE(p.row_becomes("list third", 1, source_row("   ", "1       /* The text windows' program: a loop, calls three deep, a tab and a")));
  EXPECT_TRUE(p.row_becomes("update", 6, source_row("B+>", "13        return second(x) + 2;")));
  // Single-key mode shows in the status line.
  p.pane.keys("C-x s");
  EXPECT_TRUE(p.pane.matches("child process [0-9]+ \\(SingleKey\\) In: first")) << p.pane.screen();
  p.pane.type("q");
  EXPECT_TRUE(p.pane.matches("child process [0-9]+ In: first")) << p.pane.screen();
  // Detaching shows the program's start.
  EXPECT_TRUE(p.row_becomes("detach", 1, source_row("   ", "16      int main(void) {")));
  EXPECT_TRUE(p.pane.matches("exec No process In: +Line: \\?\\?   PC: 0x0")) << p.pane.screen();
  // A new program file shows its start too.
  EXPECT_TRUE(p.row_becomes("list third", 1, source_row("   ", "1       /* The text windows' program: a loop, calls three deep, a tab and a")));
  p.pane.line("file " + fixture_path("tui_prog"));
  p.pane.line("y");
  EXPECT_TRUE(p.row_becomes("", 1, source_row("   ", "16      int main(void) {")));

  // SIGCONT repaints at the next key: the screen is wiped from outside first.
  std::string tty = p.pane.pane_value("pane_tty"), pid = p.pane.pane_value("pane_pid");
  ASSERT_FALSE(tty.empty());
  std::system(("printf '\\033[2J' > " + tty).c_str());
  ASSERT_TRUE(p.row_becomes("", 0, ""));
  std::system(("kill -CONT " + pid).c_str());
  p.pane.keys("Enter");
  EXPECT_TRUE(p.row_becomes("", 0, "   +--tui_prog.c" + std::string(63, '-') + "+"));
  EXPECT_TRUE(p.row_becomes("", 1, source_row("   ", "16      int main(void) {")));
}

}  // namespace
}  // namespace ixo::test
