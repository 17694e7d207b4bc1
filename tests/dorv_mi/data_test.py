"""Data commands against a real program under ptrace: expressions, registers and memory,
checked against the bytes the source sets, llvm-readobj's symbol values and the console's
own register listing."""

import os
import re
import subprocess
import unittest

from session import Session

PROGRAM = Session.program
I386_NAMES = ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eip", "eflags",
              "cs", "ss", "ds", "es", "fs", "gs"]


def symbol_value(name):
    """The symbol's value as llvm-readobj lists it."""
    out = subprocess.run(["llvm-readobj", "--symbols", PROGRAM], check=True,
                         capture_output=True, text=True).stdout
    for block in out.split("Symbol {")[1:]:
        if re.search(r"^\s*Name: %s( |$)" % re.escape(name), block, re.M):
            return int(re.search(r"Value: (0x[0-9A-Fa-f]+)", block).group(1), 16)
    raise AssertionError("no symbol " + name)


def core(address):
    return "0x%08x" % (address & 0xFFFFFFFF)


class Expressions(Session):
    def test_globals_as_the_source_sets_them(self):
        cases = [
            ("words[0]", "287454020"),
            ("words[1]", "-1"),
            ("shorts[1]", "300"),
            ("wide", "72623859790382856"),
            ("origin", "{x = 3, tag = 112 'p', y = -2}"),
            ("origin.y*10", "-20"),
            ("bytes[5]", "65 'A'"),
        ]
        for expression, value in cases:
            self.assertEqual(self.done("-data-evaluate-expression " + expression),
                             ',value="%s"' % value, expression)

    def test_usage_and_evaluation_errors(self):
        usage = "mi_cmd_data_evaluate_expression: Usage: -data-evaluate-expression expression"
        self.assertEqual(self.error("-data-evaluate-expression"), usage)
        self.assertEqual(self.error("-data-evaluate-expression a b"), usage)
        self.assertEqual(self.error("-data-evaluate-expression nosuch"),
                         'No symbol \\"nosuch\\" in current context.')


class Registers(Session):
    def test_names_in_i386_order(self):
        out = self.done("-data-list-register-names")
        names = re.match(r'^,register-names=\[(.*)\]$', out).group(1)
        names = re.findall(r'"([^"]*)"', names)
        self.assertEqual(names[:16], I386_NAMES)
        self.assertEqual(names[8], "eip")
        self.assertEqual(self.done("-data-list-register-names 8 0"), ',register-names=["eip","eax"]')
        self.assertEqual(self.error("-data-list-register-names 0 %d" % len(names)), "bad register number")
        self.assertEqual(self.error("-data-list-register-names -1"), "bad register number")

    def test_values_equal_the_console_listing(self):
        self.run_to("depth")
        listing = {}
        for line in self.console("info registers").splitlines():
            name, raw, natural = (line.split(None, 2) + ["", ""])[:3]
            listing[name] = (raw, natural.strip())
        for regnum in (0, 4, 5, 8):
            name = I386_NAMES[regnum]
            raw = int(listing[name][0], 16)
            self.assertEqual(self.done("-data-list-register-values x %d" % regnum),
                             ',register-values=[{number="%d",value="0x%x"}]' % (regnum, raw))
            self.assertEqual(self.done("-data-list-register-values r %d" % regnum),
                             ',register-values=[{number="%d",value="0x%08x"}]' % (regnum, raw))
        self.assertEqual(self.done("-data-list-register-values N 5"),
                         ',register-values=[{number="5",value="%s"}]' % listing["ebp"][1])
        out = self.done("-data-list-register-values x")
        numbers = re.findall(r'\{number="(\d+)",value="[^"]*"\}', out)
        self.assertEqual(numbers[:16], [str(i) for i in range(16)])
        self.assertEqual(self.error("-data-list-register-values x 9999"), "bad register number")
        self.assertEqual(self.error("-data-list-register-values"),
                         "mi_cmd_data_list_register_values: Usage: -data-list-register-values "
                         "<format> [<regnum1>...<regnumN>]")

    def test_changed_registers_all_then_none_then_eip(self):
        self.run_to("depth")
        out = self.done("-data-list-changed-registers")
        changed = re.findall(r'"(\d+)"', out)
        self.assertEqual(changed[:16], [str(i) for i in range(16)])
        self.assertEqual(self.done("-data-list-changed-registers"), ",changed-registers=[]")
        self.step_instruction()
        changed = re.findall(r'"(\d+)"', self.done("-data-list-changed-registers"))
        self.assertIn("8", changed)
        self.assertEqual(self.done("-data-list-changed-registers 8 0"), ",changed-registers=[]")
        self.assertEqual(self.error("-data-list-changed-registers 9999"), "bad register number")

    def test_writing_registers(self):
        usage = ("mi_cmd_data_write_register_values: Usage: -data-write-register-values <format> "
                 "[<regnum1> <value1>...<regnumN> <valueN>]")
        self.assertEqual(self.error("-data-write-register-values"), usage)
        self.assertEqual(self.error("-data-write-register-values x 0 5"),
                         "mi_cmd_data_write_register_values: No registers.")
        self.run_to("depth")
        self.assertEqual(self.error("-data-write-register-values x"),
                         "mi_cmd_data_write_register_values: No regs and values specified.")
        self.assertEqual(self.error("-data-write-register-values x 0"),
                         "mi_cmd_data_write_register_values: Regs and vals are not in pairs.")
        self.assertEqual(self.done("-data-write-register-values x 0 5 1 7"), "")
        self.assertEqual(self.done("-data-list-register-values d 0 1"),
                         ',register-values=[{number="0",value="5"},{number="1",value="7"}]')
        # The pairs before a bad number are written.
        self.assertEqual(self.error("-data-write-register-values x 0 0x30-1 9999 1"), "bad register number")
        self.assertEqual(self.done("-data-list-register-values d 0"),
                         ',register-values=[{number="0",value="47"}]')
        self.assertEqual(self.done("-data-evaluate-expression $eax"), ',value="47"')


class Memory(Session):
    def test_rows_columns_offset_and_the_six_addresses(self):
        self.run_to("depth")
        base = symbol_value("bytes")
        out = self.done("-data-read-memory -o 2 bytes x 1 2 3 .")
        self.assertEqual(out, ',addr="%s",nr-bytes="6",total-bytes="6",next-row="%s",prev-row="%s",'
                         'next-page="%s",prev-page="%s",memory=['
                         '{addr="%s",data=["0x7f","0x80","0xff"],ascii="..."},'
                         '{addr="%s",data=["0x41","0x62","0x7e"],ascii="Ab~"}]'
                         % (core(base + 2), core(base + 5), core(base - 1), core(base + 8),
                            core(base - 4), core(base + 2), core(base + 5)))

    def test_word_sizes(self):
        self.run_to("depth")
        base = symbol_value("words")
        cases = [
            ("words x 1 1 4", '"0x44","0x33","0x22","0x11"'),
            ("words d 1 1 4", '"68","51","34","17"'),
            ("shorts d 2 1 4", '"-2","300","4660","0"'),
            ("words x 4 1 2", '"0x11223344","0xffffffff"'),
            ("words d 4 1 3", '"287454020","-1","7"'),
            ("&wide x 8 1 1", '"0x0102030405060708"'),
            # Three bytes a word, each printed as its first byte.
            ("words x 3 1 2", '"0x44","0x11"'),
        ]
        for words, data in cases:
            out = self.done("-data-read-memory " + words)
            self.assertRegex(out, r'memory=\[\{addr="0x[0-9a-f]{8}",data=\[%s\]\}\]$' % re.escape(data), words)
        out = self.done("-data-read-memory words x 3 2 2")
        self.assertIn('nr-bytes="12",total-bytes="12",next-row="%s"' % core(base + 6), out)

    def test_past_the_readable_end(self):
        self.run_to("depth")
        out = self.done("-data-read-memory edge x 1 2 4 !")
        self.assertRegex(out, r'^,addr="0x[0-9a-f]{8}",nr-bytes="6",total-bytes="8",')
        self.assertTrue(out.endswith(
            'memory=[{addr="%s",data=["0x69","0x6a","0x6b","0x6c"],ascii="ijkl"},'
            '{addr="%s",data=["0x6d","0x6e","N/A","N/A"],ascii="mnXX"}]'
            % tuple(core(int(re.search(r'addr="(0x[0-9a-f]+)"', out).group(1), 16) + i) for i in (0, 4))), out)
        # A word that is cut by the end is not printed either.
        out = self.done("-data-read-memory edge x 4 1 2")
        self.assertTrue(out.endswith('data=["0x6c6b6a69","N/A"]}]'), out)
        self.assertEqual(self.error("-data-read-memory edge+6 x 1 1 1"), "Unable to read memory.")
        self.assertEqual(self.error("-data-read-memory 0 x 1 1 1"), "Unable to read memory.")

    def test_usage_results(self):
        self.run_to("depth")
        usage = "mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT WORD-SIZE NR-ROWS NR-COLS [ASCHAR]."
        cases = [
            ("bytes x 1 1", usage),
            ("bytes x 1 1 1 . extra", usage),
            ("bytes x 1 0 1", "mi_cmd_data_read_memory: invalid number of rows."),
            ("bytes x 1 1 0", "mi_cmd_data_read_memory: invalid number of columns."),
            ("bytes x 1 1 -3", "mi_cmd_data_read_memory: invalid number of columns."),
            # Word sizes below 1 and byte counts above 64 MiB, counted without wrapping.
            ("bytes x 0 1 1", usage),
            ("bytes x -4 1 1", usage),
            ("bytes x 1 65536 1025", usage),
            ("bytes x 65536 65536 65537", usage),
            ("-o 1", usage),
        ]
        for words, message in cases:
            self.assertEqual(self.error("-data-read-memory " + words), message, words)
        self.assertEqual(self.error("-data-read-memory -q bytes x 1 1 1"),
                         "mi_cmd_data_read_memory: Unknown option ``q''")

    def test_write_memory_with_a_column_offset(self):
        self.run_to("depth")
        self.assertEqual(self.done("-data-write-memory -o 2 words x 4 0x5566"), "")
        self.assertEqual(self.done("-data-evaluate-expression words[2]"), ',value="21862"')
        self.assertEqual(self.done("-data-write-memory &bytes[1] x 2 -2"), "")
        out = self.done("-data-read-memory bytes x 1 1 4")
        self.assertTrue(out.endswith('data=["0x00","0xfe","0xff","0x80"]}]'), out)
        self.assertEqual(self.done("-data-write-memory &wide d 8 300"), "")
        self.assertEqual(self.done("-data-evaluate-expression wide"), ',value="300"')
        usage = "mi_cmd_data_write_memory: Usage: [-o COLUMN_OFFSET] ADDR FORMAT WORD-SIZE VALUE."
        for words in ("words x 4", "words x 4 1 2", "words x 0 1", "words x 67108865 1"):
            self.assertEqual(self.error("-data-write-memory " + words), usage, words)
        self.assertIn("Cannot access memory at address 0x0", self.error("-data-write-memory 0 x 4 1"))


class PieMemory(Session):
    program = PROGRAM + "_pie"

    def test_a_position_independent_program_read_where_it_was_loaded(self):
        self.run_to("depth")
        address = re.match(r'^,value="(0x[0-9a-f]+)"$', self.done("-data-evaluate-expression &bytes")).group(1)
        # Loaded well away from the file's own addresses.
        self.assertGreater(int(address, 16), 0x10000000)
        out = self.done("-data-read-memory &bytes[4] x 1 1 4 .")
        self.assertEqual(out[:len(',addr="%s"' % core(int(address, 16) + 4))], ',addr="%s"' % core(int(address, 16) + 4))
        self.assertTrue(out.endswith('data=["0xff","0x41","0x62","0x7e"],ascii=".Ab~"}]'), out)
        self.assertEqual(self.done("-data-write-memory -o 1 &words x 4 -7"), "")
        self.assertEqual(self.done("-data-evaluate-expression words[1]"), ',value="-7"')


if __name__ == "__main__":
    unittest.main()
