"""Breakpoint and watchpoint commands against a real program under ptrace: the "bkpt"
tuple that answers each -break-insert, pending locations, and watchpoints that stop with
the old and new values the source writes."""

import re
import unittest

from session import Session

# A row of a known source names the file as given and by its full path.
SOURCE = r'file="[^"]*mi_data\.c",fullname="/[^"]*mi_data\.c"'
ADDR = r'addr="0x[0-9a-f]{8}"'


class Insert(Session):
    def test_options_answer_the_breakpoint_row(self):
        cases = [
            ("depth", r'number="1",type="breakpoint",disp="keep",enabled="y",%s,func="depth",%s,line="20",times="0"'),
            ("-t -c n>1 depth", r'number="2",type="breakpoint",disp="del",enabled="y",%s,func="depth",%s,line="20",'
                                r'cond="n>1",times="0"'),
            ("-i 2 -h 24", r'number="3",type="hw breakpoint",disp="keep",enabled="y",%s,func="depth",%s,line="24",'
                           r'times="0",ignore="2"'),
            ("-f nosuch", r'number="4",type="breakpoint",disp="keep",enabled="y",addr="<PENDING>",pending="nosuch",'
                          r'times="0"'),
            ("-- main", r'number="5",type="breakpoint",disp="keep",enabled="y",%s,func="main",%s,line="28",times="0"'),
        ]
        for words, row in cases:
            if "%s" in row:
                row = row % (ADDR, SOURCE)
            out = self.mi.cmd("-break-insert " + words)
            self.assertRegex(out[-2], r"^\^done,bkpt=\{%s\}$" % row, words)
        listing = self.done("-break-list")
        self.assertEqual(len(re.findall(r"bkpt=\{", listing)), 5)
        self.assertEqual(len(re.findall(r'fullname="/[^"]*mi_data\.c"', listing)), 4)

    def test_a_temporary_conditional_breakpoint_stops_once(self):
        self.done("-break-insert -t -c n==1 depth")
        self.assertEqual(self.mi.cmd("-exec-run")[0], "^running")
        stop = "".join(self.mi.records())
        self.assertIn('args=[{name="n",value="1"}]', stop)
        # The temporary breakpoint is gone.
        self.assertIn("nr_rows=\"0\"", self.done("-break-list"))

    def test_usage_errors_and_a_location_not_found(self):
        cases = [
            ("", "mi_cmd_break_insert: Missing <location>"),
            ("-t", "mi_cmd_break_insert: Missing <location>"),
            ("a b", "mi_cmd_break_insert: Garbage following <location>"),
            ("-c", "mi_cmd_break_insert: Option -c requires an argument"),
            ("-z main", "mi_cmd_break_insert: Unknown option ``z''"),
            ("nosuch", 'Function \\"nosuch\\" not defined.'),
            ("-c nosuch>1 depth", 'No symbol \\"nosuch\\" in current context.'),
            ('-c "n )" depth', "Garbage ) follows condition"),
        ]
        for words, message in cases:
            self.assertEqual(self.error("-break-insert " + words), message, words)
        # The failed insertions made no breakpoint and left the hooks as they were: a later
        # breakpoint made by the console is number 1 and writes its message and no row.
        lines = self.mi.cmd('-interpreter-exec console "break depth"')
        self.assertEqual(lines[-2], "^done")
        self.assertRegex(lines[0], r'^~"Breakpoint 1 at 0x[0-9a-f]+: file .*mi_data\.c, line 20\.\\n"$')
        self.assertFalse(any("bkpt" in l for l in lines), lines)


class Watch(Session):
    def test_kinds_and_their_stops(self):
        self.run_to("33")
        self.assertEqual(self.done("-break-watch watched"), ',wpt={number="2",exp="watched"}')
        self.assertEqual(self.done("-break-watch -r watched"), ',hw-rwpt={number="3",exp="watched"}')
        # The later option wins.
        self.assertEqual(self.done("-break-watch -r -a watched"), ',hw-awpt={number="4",exp="watched"}')
        self.assertEqual(self.done("-break-watch -a -r watched"), ',hw-rwpt={number="5",exp="watched"}')
        self.done("-break-delete 3 4 5")
        for old, new, line in (("0", "5", 34), ("5", "9", 35)):
            self.assertEqual(self.mi.cmd("-exec-continue")[0], "^running")
            stop = [l for l in self.mi.records() if l.startswith("*stopped")]
            self.assertRegex(stop[0], r'^\*stopped,reason="watchpoint-trigger",wpt=\{number="2",exp="watched"\},'
                             r'value=\{old="%s",new="%s"\},thread-id="\d+",frame=\{.*line="%d"\}$' % (old, new, line))

    def test_usage_errors(self):
        cases = [
            ("", "mi_cmd_break_watch: Missing <expression>"),
            ("-a", "mi_cmd_break_watch: Missing <expression>"),
            ("a b", "mi_cmd_break_watch: Garbage following <expression>"),
            ("-x v", "mi_cmd_break_watch: Unknown option ``x''"),
        ]
        for words, message in cases:
            self.assertEqual(self.error("-break-watch " + words), message, words)


if __name__ == "__main__":
    unittest.main()
