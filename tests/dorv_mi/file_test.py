"""Environment, terminal, file, symbol and disassembly commands under mi2 and mi1, checked
against the process's own directories, llvm-dwarfdump's line rows and lldb's listing."""

import os
import re
import subprocess
import tempfile
import unittest

from session import Session

PROGRAM = Session.program


class Environment(Session):
    def test_working_directory(self):
        here = os.getcwd()
        self.assertEqual(self.done("-environment-pwd"), ',cwd="%s"' % here)
        with tempfile.TemporaryDirectory() as top:
            # A directory name longer than any fixed buffer.
            deep = top
            for i in range(12):
                deep = os.path.join(deep, "d%d" % i + "x" * 120)
            os.makedirs(deep)
            self.assertEqual(self.done("-environment-cd " + deep), "")
            self.assertEqual(self.done("-environment-pwd"), ',cwd="%s"' % deep)
            self.assertEqual(self.done("-environment-cd " + top), "")
        self.assertEqual(self.error("-environment-pwd x"), "mi_cmd_env_pwd: No arguments required")
        for words in ("", " a b"):
            self.assertEqual(self.error("-environment-cd" + words), "mi_cmd_env_cd: Usage DIRECTORY")

    def test_path_in_order_before_the_older_entries(self):
        start = os.environ["PATH"]
        self.assertEqual(self.mi.cmd("-environment-path /a /b")[-2], '^done,path="/a:/b:%s"' % start)
        # A directory already present moves to the front.
        self.assertEqual(self.mi.cmd("-environment-path /b")[-2], '^done,path="/b:/a:%s"' % start)
        self.assertEqual(self.mi.cmd("-environment-path -r -- /c")[-2], '^done,path="/c:%s"' % start)
        self.assertEqual(self.done("-environment-path -r"), ',path="%s"' % start)
        self.assertEqual(self.error("-environment-path -q"), "mi_cmd_env_path: Unknown option ``q''")

    def test_source_path(self):
        self.assertEqual(self.mi.cmd("-environment-directory /x /y")[-2], '^done,source-path="/x:/y:$cdir:$cwd"')
        self.assertEqual(self.mi.cmd("-environment-directory /z")[-2], '^done,source-path="/z:/x:/y:$cdir:$cwd"')
        self.assertEqual(self.done("-environment-directory -r"), ',source-path="$cdir:$cwd"')

    def test_inferior_terminal(self):
        self.assertEqual(self.done("-inferior-tty-show"), "")
        self.assertEqual(self.done("-inferior-tty-set /dev/pts/77 ignored"), "")
        self.assertEqual(self.done("-inferior-tty-show"), ',inferior_tty_terminal="/dev/pts/77"')
        self.assertEqual(self.done("-inferior-tty-show --"), ',inferior_tty_terminal="/dev/pts/77"')
        self.assertEqual(self.error("-inferior-tty-show foo"), "mi_cmd_inferior_tty_show: Usage: No args")
        self.assertEqual(self.done("-inferior-tty-set"), "")
        self.assertEqual(self.done("-inferior-tty-show"), "")


class EnvironmentMi1(Session):
    interpreter = "mi1"

    def test_console_commands_and_no_fields(self):
        lines = self.mi.cmd("-environment-path -r /a /b")
        # The console command runs once a word, the last first; the path gets no field.
        self.assertEqual(lines[-2:], ["^done", "(dorv) "], lines)
        path = self.mi.cmd('-interpreter-exec console "show paths"')
        self.assertIn("/a:/b:", "".join(path))
        # Options are not directories for the console command.
        self.assertNotIn("/-r", "".join(path))
        self.mi.cmd("-environment-path -- /c")
        path = "".join(self.mi.cmd('-interpreter-exec console "show paths"'))
        self.assertIn("/c:/a:/b:", path)
        self.assertNotIn("/--", path)
        lines = self.mi.cmd("-environment-pwd")
        self.assertEqual(lines, ['~"Working directory %s.\\n"' % os.getcwd(), "^done", "(dorv) "])
        self.assertEqual(self.error("-environment-pwd x"), "mi_cmd_env_pwd: No arguments required")
        lines = self.mi.cmd("-environment-directory -r /q")
        self.assertEqual(lines[-2], "^done")
        dirs = "".join(self.mi.cmd('-interpreter-exec console "show directories"'))
        self.assertIn("/q:", dirs)
        self.assertNotIn("/-r", dirs)


class Files(Session):
    def test_current_and_all_source_files(self):
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "mi_data.c")
        self.assertEqual(self.done("-file-list-exec-source-file"),
                         ',line="19",file="%s",fullname="%s",macro-info="0"' % (source, source))
        files = self.done("-file-list-exec-source-files")
        self.assertRegex(files, r'^,files=\[(\{file="[^"]*",fullname="[^"]*"\},?)*\]$')
        self.assertIn('{file="%s",fullname="%s"}' % (source, source), files)
        self.assertEqual(self.error("-file-list-exec-source-file x"),
                         "mi_cmd_file_list_exec_source_file: Usage: No args")
        self.assertEqual(self.error("-file-list-exec-source-files x"),
                         "mi_cmd_file_list_exec_source_files: Usage: No args")

    def test_line_table_equals_the_line_rows(self):
        out = subprocess.run(["llvm-dwarfdump", "--debug-line", PROGRAM], check=True,
                             capture_output=True, text=True).stdout
        # A row that is no statement's start and keeps the line of the row before it only
        # changes the column: the table leaves it out.
        rows = []
        previous = None
        for match in re.finditer(r"^0x([0-9a-f]{16}) +(\d+) +\d+ +\d+ +\d+ +\d+ *(.*)$", out, re.M):
            address, line, flags = int(match.group(1), 16), int(match.group(2)), match.group(3)
            if "end_sequence" in flags:
                rows.append((address, 0))
                previous = None
                continue
            if "is_stmt" not in flags and line == previous:
                continue
            rows.append((address, line))
            previous = line
        listed = re.findall(r'\{pc="(0x[0-9a-f]{8})",line="(\d+)"\}', self.done("-symbol-list-lines mi_data.c"))
        self.assertEqual([(int(pc, 16), int(line)) for pc, line in listed], rows)
        self.assertEqual(listed[-1][1], "0")
        self.assertEqual(self.error("-symbol-list-lines nosuch.c"), "mi_cmd_symbol_list_lines: Unknown source file name.")
        self.assertEqual(self.error("-symbol-list-lines"), "mi_cmd_symbol_list_lines: Usage: SOURCE_FILENAME")


class Disassemble(Session):
    def lldb_starts(self):
        out = subprocess.run(["lldb-14", "-b", "-o", "disassemble -n depth", PROGRAM],
                             capture_output=True, text=True, timeout=300).stdout
        return [int(a, 16) for a in re.findall(r"\[(0x[0-9a-f]+)\] <\+\d+>:", out)]

    def test_by_line_and_by_range_in_both_modes(self):
        starts = self.lldb_starts()
        self.assertGreater(len(starts), 10)
        by_line = self.done("-data-disassemble -f mi_data.c -l 22 -- 0")
        listed = [int(a, 16) for a in re.findall(r'address="(0x[0-9a-f]+)"', by_line)]
        self.assertEqual(listed, starts)
        self.assertIn('func-name="depth",offset="0",inst="push   %ebp"', by_line)
        # Grouped by source line: the same instructions under their lines.
        mixed = self.done("-data-disassemble -f mi_data.c -l 22 -- 1")
        self.assertEqual([int(a, 16) for a in re.findall(r'address="(0x[0-9a-f]+)"', mixed)], starts)
        lines = re.findall(r'src_and_asm_line=\{line="(\d+)"', mixed)
        self.assertEqual(lines[:6], ["19", "20", "21", "22", "23", "24"])
        limited = self.done("-data-disassemble -f mi_data.c -l 22 -n 3 -- 0")
        self.assertEqual([int(a, 16) for a in re.findall(r'address="(0x[0-9a-f]+)"', limited)], starts[:3])
        ranged = self.done("-data-disassemble -s 0x%x -e 0x%x -- 0" % (starts[2], starts[6]))
        self.assertEqual([int(a, 16) for a in re.findall(r'address="(0x[0-9a-f]+)"', ranged)], starts[2:6])

    def test_usage_and_lookup_errors(self):
        first = ("mi_cmd_disassemble: Usage: ( [-f filename -l linenum [-n howmany]] | [-s startaddr -e endaddr]) "
                 "[--] mixed_mode.")
        second = ("mi_cmd_disassemble: Usage: [-f filename -l linenum [-n howmany]] [-s startaddr -e endaddr] "
                  "[--] mixed_mode.")
        cases = [
            ("-s depth -e depth+4 -n 3 -- 0", first),
            ("-f mi_data.c -- 0", first),
            ("-f mi_data.c -l 22 -s depth -- 0", first),
            ("-- 0", first),
            ("-f mi_data.c -l 22", second),
            ("-f mi_data.c -l 22 -- 0 1", second),
            ("-f mi_data.c -l 22 -- 2", "mi_cmd_disassemble: Mixed_mode argument must be 0 or 1."),
            ("-f nosuch.c -l 22 0", "mi_cmd_disassemble: Invalid filename."),
            ("-f mi_data.c -l 9999 0", "mi_cmd_disassemble: Invalid line number"),
        ]
        for words, message in cases:
            self.assertEqual(self.error("-data-disassemble " + words), message, words)


if __name__ == "__main__":
    unittest.main()
