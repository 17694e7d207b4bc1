"""A session of the debugger under the machine interface on a program of the fixtures, with
the helpers the command tests share."""

import os
import unittest

from mi_client import Mi, PROMPT

FIXTURES = os.environ.get("IXO_FIXTURE_DIR", "")


class Session(unittest.TestCase):
    program = os.path.join(FIXTURES, "mi_data")
    interpreter = "mi2"

    def setUp(self):
        self.mi = Mi(self.program, interpreter=self.interpreter)
        self.assertEqual(self.mi.records()[-1], PROMPT)

    def tearDown(self):
        self.mi.kill()

    def done(self, command):
        """The text after "^done" of a command that succeeds without other records."""
        lines = self.mi.cmd(command)
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(lines[1], PROMPT)
        self.assertTrue(lines[0].startswith("^done"), lines)
        return lines[0][len("^done"):]

    def error(self, command):
        lines = self.mi.cmd(command)
        self.assertEqual(lines[-1], PROMPT)
        self.assertTrue(lines[-2].startswith("^error,msg="), lines)
        return lines[-2][len('^error,msg="'):-1]

    def console(self, line):
        lines = self.mi.cmd('-interpreter-exec console "%s"' % line)
        self.assertEqual(lines[-2:], ["^done", PROMPT], lines)
        return "".join(eval(l[1:]) for l in lines if l.startswith("~"))

    def run_to(self, location):
        self.console("break " + location)
        self.assertEqual(self.mi.cmd("-exec-run")[0], "^running")
        lines = self.mi.records()
        self.assertTrue(any('*stopped,reason="breakpoint-hit"' in l for l in lines), lines)

    def step_instruction(self):
        self.assertEqual(self.mi.cmd("-exec-step-instruction")[0], "^running")
        lines = self.mi.records()
        self.assertTrue(any("*stopped" in l for l in lines), lines)
