"""Stack commands against a recursive program under ptrace, stopped four calls deep:
frames, depth, arguments and locals under each amount of detail, selecting frames."""

import re
import unittest

from session import Session

FRAME = (r'frame=\{level="%d",addr="0x[0-9a-f]{8}",func="%s",file="[^"]*mi_data\.c",'
         r'fullname="/[^"]*mi_data\.c",line="%d"\}')
# depth(0) stops at its test of n; depth(1..3) wait in their recursive call; then main.
CHAIN = [("depth", 22), ("depth", 24), ("depth", 24), ("depth", 24), ("main", 35)]


def frames(levels):
    return ",".join(FRAME % (level, CHAIN[level][0], CHAIN[level][1]) for level in levels)


class Stack(Session):
    def setUp(self):
        super().setUp()
        self.run_to("22 if n==0")

    def test_depth_and_frames(self):
        for words, depth in (("", 5), (" 2", 2), (" 5", 5), (" 50", 5)):
            self.assertEqual(self.done("-stack-info-depth" + words), ',depth="%d"' % depth, words)
        self.assertEqual(self.error("-stack-info-depth 1 2"), "mi_cmd_stack_info_depth: Usage: [MAX_DEPTH]")
        self.assertRegex(self.done("-stack-list-frames"), r"^,stack=\[%s\]$" % frames(range(5)))
        self.assertRegex(self.done("-stack-list-frames 1 1"), r"^,stack=\[%s\]$" % frames([1]))
        self.assertRegex(self.done("-stack-list-frames 3 9"), r"^,stack=\[%s\]$" % frames([3, 4]))
        self.assertEqual(self.done("-stack-list-frames 2 1"), ",stack=[]")
        self.assertEqual(self.error("-stack-list-frames 100 100"),
                         "mi_cmd_stack_list_frames: Not enough frames in stack.")
        self.assertEqual(self.error("-stack-list-frames 3"), "mi_cmd_stack_list_frames: Usage: [FRAME_LOW FRAME_HIGH]")

    def test_arguments_under_each_detail(self):
        self.assertEqual(self.done("-stack-list-arguments 1 0 0"),
                         ',stack-args=[frame={level="0",args=[{name="n",value="0"}]}]')
        # An option name reads as the number 0: names only.
        self.assertEqual(self.done("-stack-list-arguments --all-values"),
                         ',stack-args=[' + ",".join('frame={level="%d",args=[name="n"]}' % l for l in range(4))
                         + ',frame={level="4",args=[]}]')
        self.assertEqual(self.done("-stack-list-arguments 2 2 4"),
                         ',stack-args=[frame={level="2",args=[{name="n",type="int",value="2"}]},'
                         'frame={level="3",args=[{name="n",type="int",value="3"}]},frame={level="4",args=[]}]')
        self.assertEqual(self.done("-stack-list-arguments 1 2 1"), ",stack-args=[]")
        self.assertEqual(self.error("-stack-list-arguments 1 9 9"), "mi_cmd_stack_list_args: Not enough frames in stack.")
        for words in ("", " 1 2"):
            self.assertEqual(self.error("-stack-list-arguments" + words),
                             "mi_cmd_stack_list_args: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]")

    def test_locals_under_each_detail(self):
        cases = [
            ("0", '[name="here",name="k"]'),
            ("--no-values", '[name="here",name="k"]'),
            ("1", '''[{name="here",value="{x = 0, tag = 113 'q', y = 5}"},{name="k",value="0"}]'''),
            ("--all-values", '''[{name="here",value="{x = 0, tag = 113 'q', y = 5}"},{name="k",value="0"}]'''),
            # A structure has its type and no value.
            ("2", '[{name="here",type="struct point"},{name="k",type="int",value="0"}]'),
            ("--simple-values", '[{name="here",type="struct point"},{name="k",type="int",value="0"}]'),
        ]
        for word, locals_ in cases:
            self.assertEqual(self.done("-stack-list-locals " + word), ",locals=" + locals_, word)
        self.assertEqual(self.error("-stack-list-locals 7"),
                         'Unknown value for PRINT_VALUES: must be: 0 or \\"--no-values\\", 1 or '
                         '\\"--all-values\\", 2 or \\"--simple-values\\"')
        for words in ("", " 1 1"):
            self.assertEqual(self.error("-stack-list-locals" + words), "mi_cmd_stack_list_locals: Usage: PRINT_VALUES")

    def test_selecting_a_frame(self):
        self.assertEqual(self.done("-stack-select-frame 2"), "")
        self.assertRegex(self.done("-stack-info-frame"), "^," + frames([2]) + "$")
        self.assertEqual(self.done("-stack-list-locals 1"),
                         ''',locals=[{name="here",value="{x = 2, tag = 113 'q', y = 5}"},{name="k",value="4"}]''')
        self.assertEqual(self.done("-data-evaluate-expression n"), ',value="2"')
        self.assertEqual(self.error("-stack-info-frame 1"), "mi_cmd_stack_info_frame: No arguments required")
        self.assertEqual(self.error("-stack-select-frame"), "mi_cmd_stack_select_frame: Usage: FRAME_SPEC")


class NoProgram(Session):
    def test_commands_that_need_a_stack(self):
        for command in ("-stack-list-frames", "-stack-info-depth", "-stack-list-locals 1", "-stack-info-frame"):
            self.assertEqual(self.error(command), "No registers.", command)


if __name__ == "__main__":
    unittest.main()
