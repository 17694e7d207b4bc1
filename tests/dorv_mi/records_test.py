"""Records of the machine interface without a program running: results, errors, console
lines, -interpreter-exec, timings, leaving, and the interpreters' start-up."""

import re
import unittest

from mi_client import Mi, PROMPT

FEATURES = '^done,features=["frozen-varobjs","pending-breakpoints"]'


class Session(unittest.TestCase):
    interpreter = "mi2"

    def setUp(self):
        self.mi = Mi(interpreter=self.interpreter)
        self.assertEqual(self.mi.records(), [PROMPT])

    def tearDown(self):
        self.mi.kill()

    def check(self, command, expected):
        self.assertEqual(self.mi.cmd(command), expected + [PROMPT], command)


class Results(Session):
    def test_tokens_and_undefined_commands(self):
        self.check("12-list-features", ["12" + FEATURES])
        self.check("-list-features", [FEATURES])
        self.check("-frobnicate", ['^error,msg="Undefined MI command: frobnicate"'])
        self.check("8-", ['8^error,msg="Undefined MI command: "'])
        self.check("-list-features ", [FEATURES])
        self.check("3-symbol-type x",
                   ['3^error,msg="Undefined mi command: symbol-type (missing implementation)"'])

    def test_names_and_arguments_are_escaped_in_error_records(self):
        self.check('-a",x="1', ['^error,msg="Undefined MI command: a\\",x=\\"1"'])
        self.check('-b\x1b\xe9', ['^error,msg="Undefined MI command: b\\e\\351"'])
        self.check('5-interpreter-exec console "open',
                   ['5^error,msg="Problem parsing arguments: interpreter-exec console \\"open"'])
        self.check('-interpreter-exec console "a"b',
                   ['^error,msg="Problem parsing arguments: interpreter-exec console \\"a\\"b"'])

    def test_an_error_is_printed_twice(self):
        msg = "-list-features should be passed no arguments"
        self.check("4-list-features x", ['&"%s\\n"' % msg, '4^error,msg="%s"' % msg])

    def test_console_lines_are_echoed_then_run(self):
        self.check("7echo hi\\n", ['&"echo hi\\\\n\\n"', '~"hi\\n"', "7^done"])
        self.check("", ['&"\\n"', "^done"])
        self.check("  9   echo a\\tb\\n", ['&"echo a\\\\tb\\\\n\\n"', '~"a\\tb\\n"', "9^done"])

    def test_a_failing_console_line_reports_its_message_twice(self):
        lines = self.mi.cmd("5frobnicate")
        self.assertEqual(lines[0], '&"frobnicate\\n"')
        self.assertEqual(lines[-1], PROMPT)
        m = re.fullmatch(r'5\^error,msg="(.*)"', lines[-2])
        self.assertTrue(m, lines)
        self.assertIn("frobnicate", m.group(1))
        self.assertEqual(lines[1:-2], ['&"%s\\n"' % m.group(1)])

    def test_console_rows_of_the_table(self):
        lines = self.mi.cmd("2-dorv-version")
        self.assertEqual(lines[-2:], ["2^done", PROMPT])
        self.assertTrue(all(l.startswith('~"') for l in lines[:-2]), lines)
        self.assertGreater(len(lines), 2)
        self.check("-dorv-set width 0", ["^done"])
        self.check("-dorv-show width", ['^done,value="unlimited"'])


class InterpreterExec(Session):
    def test_usage_and_unknown_interpreters(self):
        self.check("-interpreter-exec console",
                   ['^error,msg="mi_cmd_interpreter_exec: Usage: -interpreter-exec interp command"'])
        self.check("-interpreter-exec",
                   ['^error,msg="mi_cmd_interpreter_exec: Usage: -interpreter-exec interp command"'])
        self.check("6-interpreter-exec nosuch x",
                   ['6^error,msg="mi_cmd_interpreter_exec: could not find interpreter \\"nosuch\\""'])

    def test_commands_run_in_order_until_the_first_failure(self):
        self.check('-interpreter-exec console "echo a\\n" "echo b\\n"', ['~"a\\n"', '~"b\\n"', "^done"])
        lines = self.mi.cmd('2-interpreter-exec console "echo a\\n" frob "echo b\\n"')
        self.assertEqual(lines[0], '~"a\\n"')
        self.assertNotIn('~"b\\n"', lines)
        self.assertRegex(lines[-2], r'^2\^error,msg=".*frob.*"$')
        self.assertEqual(lines[1], '&"%s\\n"' % re.match(r'2\^error,msg="(.*)"', lines[-2]).group(1))

    def test_the_mi_interpreter_runs_mi_lines(self):
        # The inner line writes its records and prompt, then the outer command its own.
        self.check('-interpreter-exec mi "-list-features"', [FEATURES])
        self.assertEqual(self.mi.records(), ["^done", PROMPT])


class Timings(Session):
    TIME = r',time=\{wallclock="\d+\.\d{5}",user="\d+\.\d{5}",system="\d+\.\d{5}"\}'

    def test_timings_start_with_the_next_command(self):
        self.check("1-enable-timings", ["1^done"])
        lines = self.mi.cmd("2-list-features")
        self.assertRegex(lines[0], "^" + re.escape("2" + FEATURES) + self.TIME + "$")
        lines = self.mi.cmd("3echo x\\n")
        self.assertEqual(lines[-2], "3^done")
        # Timings are off when its record is written.
        self.check("4-enable-timings no", ["4^done"])
        self.check("5-list-features", ["5" + FEATURES])
        self.check("-enable-timings yes", ["^done"])
        # A usage error is raised: its message comes as an "&" record, then in "^error".
        msg = "mi_cmd_enable_timings: Usage: enable-timings {yes|no}"
        self.check("6-enable-timings maybe", ['&"%s\\n"' % msg, '6^error,msg="%s"' % msg])
        self.check("-enable-timings yes no", ['&"%s\\n"' % msg, '^error,msg="%s"' % msg])


class Leaving(unittest.TestCase):
    def test_dorv_exit_writes_exit_and_ends_with_status_0(self):
        mi = Mi()
        try:
            self.assertEqual(mi.records(), [PROMPT])
            mi.send("4-dorv-exit")
            rest, status = mi.finish()
            self.assertEqual(rest, ["4^exit"])
            self.assertEqual(status, 0)
        finally:
            mi.kill()

    def test_end_of_input_ends_without_a_record(self):
        mi = Mi()
        try:
            self.assertEqual(mi.records(), [PROMPT])
            rest, status = mi.finish()
            self.assertEqual(rest, [])
            self.assertEqual(status, 0)
        finally:
            mi.kill()


class Interpreters(unittest.TestCase):
    def first_records(self, interpreter, quiet):
        mi = Mi(interpreter=interpreter, quiet=quiet)
        try:
            lines = mi.records()
            self.assertEqual(mi.cmd("-list-features"), [FEATURES, PROMPT])
            return lines
        finally:
            mi.kill()

    def test_every_version_answers_and_quiet_has_no_banner(self):
        for interpreter in ("mi", "mi1", "mi2", "mi3"):
            self.assertEqual(self.first_records(interpreter, True), [PROMPT], interpreter)

    def test_mi1_prints_the_banner_before_it_starts(self):
        lines = self.first_records("mi1", False)
        self.assertEqual(lines[-1], PROMPT)
        self.assertGreater(len(lines), 1)
        self.assertFalse(any(l.startswith('~"') for l in lines[:-1]), lines)

    def test_mi2_prints_the_banner_as_console_records(self):
        lines = self.first_records("mi2", False)
        self.assertGreater(len(lines), 1)
        self.assertTrue(all(l.startswith('~"') for l in lines[:-1]), lines)


if __name__ == "__main__":
    unittest.main()
