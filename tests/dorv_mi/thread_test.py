"""Thread commands on a two-thread program under ptrace with the thread-debugging library
loaded, connecting to a target with -target-select and loading a program with
-target-download."""

import os
import unittest

from mi_client import PROMPT
from session import FIXTURES, Session


class Threads(Session):
    program = os.path.join(FIXTURES, "mi_threads")

    def test_listing_and_selecting_threads(self):
        self.assertEqual(self.done("-thread-list-ids"), ",thread-ids={},number-of-threads=\"0\"")
        self.run_to("meet")
        self.assertEqual(self.done("-thread-list-ids"),
                         ',thread-ids={thread-id="2",thread-id="1"},number-of-threads="2"')
        out = self.done("-thread-select 1")
        self.assertRegex(out, r'^,new-thread-id="1",frame=\{level="0",addr="0x[0-9a-f]{8}",func="[^"]+"')
        self.assertNotIn('func="meet"', out)
        self.assertRegex(self.done("-thread-select 2"),
                         r'^,new-thread-id="2",frame=\{level="0",addr="0x[0-9a-f]{8}",func="meet",'
                         r'args=\[\{name="id",value="5"\}\],file="[^"]*mi_threads\.c",fullname="[^"]*",line="7"\}$')
        self.assertRegex(self.done("-stack-info-frame"), r'func="meet"')
        lines = self.mi.cmd("-thread-select 99")
        self.assertEqual(lines, ['&"Thread ID 99 not known.\\n"', '^error,msg="Thread ID 99 not known."', PROMPT])

    def test_usage_results(self):
        cases = [
            ("-thread-select", "mi_cmd_thread_select: USAGE: threadnum."),
            ("-thread-select 1 2", "mi_cmd_thread_select: USAGE: threadnum."),
            ("-thread-list-ids 1", "mi_cmd_thread_list_ids: No arguments required."),
        ]
        for command, message in cases:
            # A result: no error stream record before it.
            self.assertEqual(self.mi.cmd(command), ['^error,msg="%s"' % message, PROMPT], command)


class TargetSelect(Session):
    def test_exec_target(self):
        other = os.path.join(FIXTURES, "mi_threads")
        self.assertEqual(self.mi.cmd("7-target-select exec " + other), ["7^connected", PROMPT])
        info = "".join(self.mi.cmd('-interpreter-exec console "info target"'))
        self.assertIn(other, info)
        lines = self.mi.cmd("8-target-select nosuch")
        self.assertEqual(lines[-2:], ['8^error,msg="Undefined target command: \\"nosuch\\".  Try \\"help target\\"."',
                                      PROMPT])


    def test_download_into_the_stopped_program(self):
        self.run_to("depth")
        lines = self.mi.cmd("5-target-download")
        self.assertEqual(lines[-1], PROMPT)
        self.assertRegex(lines[-2], r'^5\^done,address="0x[0-9a-f]+",load-size="\d+",transfer-rate="\d+",'
                         r'write-rate="\d+"$')
        records = [l for l in lines if l.startswith("5+download,")]
        self.assertRegex(records[0], r'^5\+download,\{section="[^"]+",section-size="\d+",total-size="\d+"\}$')
        self.assertIn('5+download,{section=".text",section-size=', "\n".join(records))
        self.assertTrue(any("section-sent=" in r for r in records), records)
        # The program's memory holds what the file holds.
        self.assertEqual(self.done("-data-evaluate-expression words[0]"), ',value="287454020"')
        lines = self.mi.cmd("-target-download /nosuch/file")
        self.assertEqual(lines[-2], '^error,msg="/nosuch/file: No such file or directory."')


if __name__ == "__main__":
    unittest.main()
