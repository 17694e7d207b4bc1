"""Execution commands against a real program under ptrace: the "^running" record and
prompt, then the stop record with the token of the command that ran the program."""

import os
import re
import unittest

from mi_client import Mi, PROMPT

FIXTURES = os.environ.get("IXO_FIXTURE_DIR", "")
PROGRAM = os.path.join(FIXTURES, "mi_prog")
FRAME = r'frame=\{addr="0x[0-9a-f]+",func="%s",args=\[.*\],file="[^"]*mi_prog\.c",fullname="/[^"]*mi_prog\.c",line="%d"\}'


class Program(unittest.TestCase):
    program = PROGRAM

    def setUp(self):
        self.mi = Mi(self.program)
        self.assertEqual(self.mi.records()[-1], PROMPT)

    def tearDown(self):
        self.mi.kill()

    def console(self, line):
        lines = self.mi.cmd(line)
        self.assertEqual(lines[-2:], ["^done", PROMPT], lines)
        return lines

    def run_command(self, command, token):
        """The records of an execution command: "^running" and the prompt at once, then
        the console output of the run and the stop record, and the prompt again."""
        self.assertEqual(self.mi.cmd(token + command), [token + "^running", PROMPT])
        lines = self.mi.records()
        self.assertEqual(lines[-1], PROMPT, lines)
        stops = [l for l in lines if "*stopped" in l]
        self.assertEqual(len(stops), 1, lines)
        self.assertTrue(stops[0].startswith(token + "*stopped"), lines)
        self.assertTrue(all(l.startswith(('~"', '&"', '@"')) for l in lines[:-2]), lines)
        return stops[0][len(token + "*stopped"):]

    def stop_at_add(self):
        self.console("break add")
        stop = self.run_command("-exec-run", "1")
        self.assertRegex(stop, r'^,reason="breakpoint-hit",bkptno="1",thread-id="\d+",'
                         + FRAME % ("add", 5) + "$")


class Stepping(Program):
    def test_run_next_step_finish_until_continue_to_the_exit(self):
        self.stop_at_add()
        stop = self.run_command("-exec-next", "2")
        self.assertRegex(stop, r'^,reason="end-stepping-range",thread-id="\d+",' + FRAME % ("add", 6) + "$")
        stop = self.run_command("-exec-finish", "3")
        self.assertRegex(stop, r'^,reason="function-finished",thread-id="\d+",' + FRAME % ("twice", 10)
                         + r',dorv-result-var="\$1",return-value="2"$')
        # The stop is reported from the until breakpoint before it is deleted.
        stop = self.run_command("-exec-until 11", "4")
        self.assertRegex(stop, r'^,reason="location-reached",thread-id="\d+",' + FRAME % ("twice", 11) + "$")
        stop = self.run_command("-exec-step", "5")
        self.assertRegex(stop, r'^,reason="end-stepping-range",thread-id="\d+",' + FRAME % ("main", 21) + "$")
        self.console("delete")
        stop = self.run_command("-exec-continue", "6")
        self.assertEqual(stop, ',reason="exited",exit-code="011"')
        lines = self.mi.cmd("7-exec-interrupt")
        self.assertEqual(lines, ['7^error,msg="mi_cmd_exec_interrupt: Inferior not executing."', PROMPT])

    def test_until_a_location_stops_there_or_where_the_frame_returns(self):
        self.stop_at_add()
        self.console("delete")
        # The caller's resume address comes first, in each frame on the way out.
        stop = self.run_command("-exec-until 22", "2")
        self.assertRegex(stop, r'^,reason="location-reached",thread-id="\d+",' + FRAME % ("twice", 10) + "$")
        stop = self.run_command("-exec-until 22", "3")
        self.assertRegex(stop, r'^,reason="location-reached",thread-id="\d+",' + FRAME % ("main", 20) + "$")
        stop = self.run_command("-exec-until 22", "4")
        self.assertRegex(stop, r'^,reason="location-reached",thread-id="\d+",' + FRAME % ("main", 22) + "$")
        # The momentary breakpoints went with the stops.
        lines = self.console("maint info breakpoints")
        self.assertIn("shlib events", "".join(lines))
        self.assertNotIn("until", "".join(lines[1:]))
        stop = self.run_command("-exec-next", "5")
        self.assertRegex(stop, r'^,reason="end-stepping-range",thread-id="\d+",' + FRAME % ("main", 23) + "$")

    def test_instruction_steps_and_return(self):
        self.stop_at_add()
        stop = self.run_command("-exec-step-instruction", "2")
        self.assertRegex(stop, r'^,reason="end-stepping-range",thread-id="\d+",frame=\{addr="0x[0-9a-f]+",func="add"')
        stop = self.run_command("-exec-next-instruction", "3")
        self.assertRegex(stop, r'^,reason="end-stepping-range",')
        lines = self.mi.cmd("4-exec-return")
        self.assertEqual(lines[-1], PROMPT)
        self.assertRegex(lines[-2], r'^4\^done,frame=\{level="0",addr="0x[0-9a-f]+",func="twice",args=\[.*\],'
                         r'file="[^"]*mi_prog\.c",fullname="[^"]*",line="10"\}$')

    def test_killing_a_live_program_asks_nothing(self):
        self.stop_at_add()
        lines = self.mi.cmd('-interpreter-exec console "kill"')
        self.assertEqual(lines[-2:], ["^done", PROMPT], lines)
        # Input from a pipe is no terminal: the question takes its answer at once.
        self.assertEqual(lines[:-2], ['~"Kill the program being debugged? (y or n) '
                                      '[answered Y; input not from terminal]\\n"'])
        lines = self.mi.cmd("-exec-next")
        self.assertEqual(lines[:2], ["^running", PROMPT])
        lines += self.mi.records()
        self.assertEqual(lines[-3:], ['&"The program is not being run.\\n"',
                                      '^error,msg="The program is not being run."', PROMPT])


class Exit(Program):
    def test_exit_with_a_live_program(self):
        self.stop_at_add()
        self.mi.send("9-dorv-exit")
        rest, status = self.mi.finish()
        self.assertEqual(rest, ["9^exit"])
        self.assertEqual(status, 0)


class PieProgram(Program):
    program = PROGRAM + "_pie"

    def test_a_position_independent_program_stops_at_its_breakpoint(self):
        self.stop_at_add()
        stop = self.run_command("-exec-continue", "2")
        self.assertRegex(stop, r'^,reason="breakpoint-hit",bkptno="1",thread-id="\d+",' + FRAME % ("add", 5))
        self.assertIn('args=[{name="a",value="2"},{name="b",value="2"}]', stop)
        stop = self.run_command("-exec-continue", "3")
        self.assertEqual(stop, ',reason="exited",exit-code="011"')


if __name__ == "__main__":
    unittest.main()
