"""Tracepoints on the fixture t.c: setting, listing and changing them, checking and
encoding their actions, saving them as a script, "info scope", and the trace experiment
against a scripted agent that records the packets."""

import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from agent import Agent

FIXTURES = os.environ.get("IXO_FIXTURE_DIR", "")
DORV = os.environ.get("IXO_DORV", "")
PROGRAM = os.path.join(FIXTURES, "trace_prog")
PROGRAM_PIE = os.path.join(FIXTURES, "trace_prog_pie")
PROGRAM_METHODS = os.path.join(FIXTURES, "trace_methods")


class Base(unittest.TestCase):
    program = PROGRAM

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="dorv_trace.")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def path(self, name):
        return os.path.join(self.scratch, name)

    def run_dorv(self, script, program=None, before=(), after=()):
        """Runs SCRIPT (lines of a command file) after loading the program; the output and
        the error output."""
        name = self.path("cmds%d" % len(os.listdir(self.scratch)))
        with open(name, "w") as f:
            f.write("file %s\n" % (program or self.program))
            for line in before:
                f.write(line + "\n")
            f.write("\n".join(script) + "\n")
        args = [DORV, "-nx", "-batch", "-x", name]
        for c in after:
            args += ["-ex", c]
        p = subprocess.run(args, capture_output=True, text=True, timeout=300, cwd=self.scratch,
                           env=dict(os.environ, HOME=self.scratch, TERM="dumb"))
        return p.stdout, p.stderr

    def experiment(self, script, agent, after=()):
        """SCRIPT runs as a command file (where an error ends it), AFTER as separate commands."""
        return self.run_dorv(["target remote " + agent.address()] + script, after=after)

    def address_of(self, out, number):
        m = re.search(r"Tracepoint %d at (0x[0-9a-f]+): " % number, out)
        self.assertIsNotNone(m, out)
        return int(m.group(1), 16)


class Table(Base):
    def check_table(self, program):
        out, err = self.run_dorv([
            "info tracepoints",
            "break add",
            "trace add",
            "trace t.c:18",
            "info tracepoints",
            "delete tracepoints 2",
            "trace main",
            "disable tracepoints 1",
            "info tracepoints",
            "info tracepoints 3",
            "info tracepoints 9",
            "p $tpnum",
        ], program=program)
        self.assertEqual(err, "")
        lines = out.splitlines()
        self.assertEqual(lines[0], "No tracepoints.")
        brk = re.match(r"Breakpoint 1 at (0x[0-9a-f]+): file t.c, line 11\.$", lines[1])
        self.assertIsNotNone(brk, lines[1])
        # The tracepoint is where the breakpoint is.
        self.assertEqual(lines[2], "Tracepoint 1 at %s: file t.c, line 11." % brk.group(1))
        self.assertRegex(lines[3], r"^Tracepoint 2 at 0x[0-9a-f]+: file t.c, line 18\.$")
        a1 = int(brk.group(1), 16)
        a2 = self.address_of(out, 2)
        self.assertEqual(lines[4:7], [
            "Num Enb Address    PassC StepC What",
            "1   y   0x%08x 0     0     in add at t.c:11" % a1,
            "2   y   0x%08x 0     0     in add at t.c:18" % a2,
        ])
        # Numbers are never reused.
        a3 = self.address_of(out, 3)
        self.assertRegex(lines[7], r"^Tracepoint 3 at 0x[0-9a-f]+: file t.c, line 23\.$")
        self.assertEqual(lines[8:11], [
            "Num Enb Address    PassC StepC What",
            "1   n   0x%08x 0     0     in add at t.c:11" % a1,
            "3   y   0x%08x 0     0     in main at t.c:23" % a3,
        ])
        self.assertEqual(lines[11:13], [
            "Num Enb Address    PassC StepC What",
            "3   y   0x%08x 0     0     in main at t.c:23" % a3,
        ])
        self.assertEqual(lines[13:], ["No tracepoint number 9.", "$1 = 3"])

    def test_table_no_pie(self):
        self.check_table(PROGRAM)

    def test_table_pie(self):
        self.check_table(PROGRAM_PIE)

    def test_several_positions(self):
        # A location that the overload menu turns into several positions sets one
        # tracepoint for each and says so; one position chosen says nothing more.
        out, err = self.run_dorv(["trace shape::grow", "1", "trace shape::grow", "2", "info tracepoints"],
                                 program=PROGRAM_METHODS)
        self.assertEqual(err, "")
        first = out.index("> ")
        second = out.index("> ", first + 1)
        self.assertRegex(out[first:second],
                         r"^> Tracepoint 1 at 0x[0-9a-f]+: file methods.cc, line 4\.\n"
                         r"Tracepoint 2 at 0x[0-9a-f]+: file methods.cc, line 3\.\n"
                         r"Multiple tracepoints were set\.\n"
                         r"Use 'delete trace' to delete unwanted tracepoints\.\n\[0\] cancel\n")
        self.assertEqual(out.count("Multiple tracepoints were set."), 1)
        self.assertRegex(out[second:], r"^> Tracepoint 3 at 0x[0-9a-f]+: file methods.cc, line 4\.\nNum ")

    def test_passcount_and_numbers(self):
        out, err = self.run_dorv(["trace add", "trace main", "trace t.c:18"], after=[
            "passcount 5 all x",
            "passcount 5 all",
            "passcount 3",
            "passcount 7 1-2",
            "passcount",
            "passcount 4 9",
            "delete tracepoints 0",
            "enable tracepoints",
            "info tracepoints",
            "set print address off",
            "info tracepoints 1",
            "trace add",
            "set print address on",
            "tstart",
            "tstop",
            "tstatus",
            "tfind",
            "collect counter",
            "while-stepping 3",
            "end",
        ])
        self.assertEqual(err, "\n".join([
            "Junk at end of arguments.",
            "passcount command requires an argument (count + optional TP num)",
            "Trace can only be run on remote targets.",
            "Trace can only be run on remote targets.",
            "Trace can only be run on remote targets.",
            "Trace can only be run on remote targets.",
            "This command can only be used in a tracepoint actions list.",
            "This command can only be used in a tracepoint actions list.",
            "This command cannot be used at the top level.",
        ]) + "\n")
        rows = [l for l in out.splitlines() if re.match(r"^\d +[yn] +0x", l)]
        self.assertEqual([r.split()[3] for r in rows], ["7", "7", "3"])
        self.assertIn("No tracepoint number 9.\n", out)
        self.assertIn("Num Enb PassC StepC What\n1   y   7     0     in add at t.c:11\n"
                      "Tracepoint 4: file t.c, line 11.\n", out)
        self.assertIn("bad tracepoint number at or near '0'\n", out)


class Actions(Base):
    def test_listing(self):
        out, err = self.run_dorv([
            "trace add",
            "actions",
            "collect $regs",
            "  # the registers first",
            "collect counter, spare",
            "while-stepping 5",
            "#in the steps",
            "collect pair",
            "end",
            "end",
            "trace main",
            "actions",
            "end",
            "info tracepoints",
        ])
        self.assertEqual(err, "")
        table = out[out.index("Num Enb"):].splitlines()
        self.assertRegex(table[1], r"^1   y   0x[0-9a-f]{8} 0     5     in add at t.c:11$")
        self.assertEqual(table[2:11], [
            "  Actions for tracepoint 1: ",
            "\tcollect $regs",
            "\t# the registers first",
            "\tcollect counter, spare",
            "\twhile-stepping 5",
            "\t#in the steps",
            "\tcollect pair",
            "\tend",
            "\tend",
        ])
        # A list of only "end" leaves none.
        self.assertRegex(table[11], r"^2   y   0x[0-9a-f]{8} 0     0     in main at t.c:23$")
        self.assertEqual(len(table), 12)

    def test_refused_lines(self):
        out, err = self.run_dorv([
            "trace add",
            "actions",
            "bogus",
            "echo not an action",
            "collect RED",
            "while-stepping",
            "while-stepping 0",
            "collect $args, $locals, counter",
            "while-stepping 3",
            "while-stepping 4",
            "end",
            "end",
            "info tracepoints",
        ])
        self.assertEqual(err, "\n".join([
            "warning: 'bogus' is not an action that I know, or is ambiguous.",
            "warning: 'echo not an action' is not a supported tracepoint action.",
            "warning: constant RED (value 7) will not be collected.",
            "warning: 'while-stepping': bad step-count; command ignored.",
            "warning: 'while-stepping 0': bad step-count; command ignored.",
            "warning: Already processing 'while-stepping'",
        ]) + "\n")
        self.assertRegex(out, r"\n1   y   0x[0-9a-f]{8} 0     4     in add at t.c:11\n")
        self.assertTrue(out.endswith("  Actions for tracepoint 1: \n\tcollect $args, $locals, counter\n"
                                     "\twhile-stepping 3\n\twhile-stepping 4\n\tend\n\tend\n"), out)

    def test_too_complicated(self):
        long_sum = "+".join("values[%d]" % (i % 4) for i in range(16))
        deep = "counter"
        for i in range(21):
            deep = "counter*(%s)" % deep
        for item in (long_sum, deep):
            out, err = self.run_dorv(["trace add", "actions", "collect " + item, "end"],
                                     after=["info tracepoints"])
            self.assertIn("expression too complicated, try simplifying\n", err)
            # The actions read so far went with the error.
            self.assertNotIn("Actions for", out)


class SaveAndScope(Base):
    def test_save_and_source(self):
        saved = self.path("saved")
        script = [
            "trace add",
            "passcount 7",
            "actions",
            "collect $regs",
            "while-stepping 5",
            "collect counter",
            "end",
            "end",
            "trace *0x%x" % 0,
            "trace main",
            "info tracepoints",
        ]
        out1, err1 = self.run_dorv(script, after=["delete tracepoints 2", "info tracepoints",
                                                  "save-tracepoints " + saved])
        self.assertEqual(err1, "")
        with open(saved) as f:
            text = f.read()
        self.assertEqual(text, "\n".join([
            "trace add",
            "  passcount 7",
            "  actions",
            "    collect $regs",
            "    while-stepping 5",
            "      collect counter",
            "      end",
            "    end",
            "trace main",
        ]) + "\n")
        out2, err2 = self.run_dorv(["source " + saved, "info tracepoints"])
        self.assertEqual(err2, "")
        table1 = out1[out1.rindex("Num Enb"):].replace("3   y", "2   y")
        self.assertEqual(out2[out2.index("Num Enb"):], table1)

    def test_save_errors(self):
        out, err = self.run_dorv([], after=["actions", "save-tracepoints", "save-tracepoints " + self.path("none"),
                                            "trace main", "save-tracepoints /nonexistent/dir/file"])
        self.assertEqual(err, "\n".join([
            "Argument required (file name in which to save tracepoints)",
            "warning: save-tracepoints: no tracepoints to save.",
            "Unable to open file '/nonexistent/dir/file' for saving tracepoints (No such file or directory)",
        ]) + "\n")
        self.assertFalse(os.path.exists(self.path("none")))
        self.assertTrue(out.startswith("Tracepoint argument missing and no previous tracepoint\n"), out)

    def test_info_scope(self):
        out, err = self.run_dorv([], after=["info scope add", "info scope", "info scope _start"])
        self.assertEqual(err, "requires an argument (function, line or *addr) to define a scope\n")
        lines = out.splitlines()
        self.assertEqual(lines[0], "Scope for add:")
        self.assertRegex(lines[1], r"^Symbol calls is in static storage at address 0x[0-9a-f]+, length 4\.$")
        for name, line in zip(("a", "b", "sum"), lines[2:5]):
            self.assertRegex(line, r"^Symbol %s is .+, length 4\.$" % name)
        self.assertEqual(lines[5:], ["Scope for _start contains no locals or arguments."])


def read_only_sections(program):
    """The loaded read-only sections of PROGRAM as llvm-readobj lists them: (start, end)."""
    text = subprocess.run(["llvm-readobj", "--sections", program], capture_output=True, text=True,
                          check=True).stdout
    sections = []
    for block in text.split("Section {")[1:]:
        flags = re.search(r"Flags \[[^\]]*\]", block).group(0)
        kind = re.search(r"Type: (\S+)", block).group(1)
        address = int(re.search(r"Address: (0x[0-9A-Fa-f]+)", block).group(1), 16)
        size = int(re.search(r"Size: (\d+)", block).group(1))
        if "SHF_ALLOC" in flags and "SHF_WRITE" not in flags and kind != "SHT_NOBITS":
            sections.append((address, address + size))
    return sections


class Experiment(Base):
    def actions_script(self):
        return [
            "trace add",
            "actions",
            "collect $REGS",
            "# comments are kept but send nothing",
            "collect counter, spare, values",
            "collect sum",
            "collect values[1] + counter",
            "while-stepping 5",
            "collect pair",
            "end",
            "end",
            "p/x &counter",
            "p/x &spare",
            "p/x &values",
            "p/x &pair",
            "p sizeof(values)",
        ]

    def test_qtdp_packets(self):
        agent = Agent()
        out, err = self.experiment(self.actions_script() + ["tstart", "p $trace_frame", "p $tracepoint",
                                                            "p $trace_line"], agent)
        agent.join()
        self.assertEqual(err, "")
        address = self.address_of(out, 1)
        vals = [int(v, 16) for v in re.findall(r"^\$\d+ = (0x[0-9a-f]+)$", out, re.M)]
        counter, spare, values, pair = vals
        self.assertTrue(out.endswith("$5 = 16\n$6 = -1\n$7 = -1\n$8 = -1\n"), out)
        packets = agent.trace_packets()
        self.assertEqual(packets[0], "QTinit")
        self.assertEqual(packets[1], "QTDP:1:%08x:E:5:0-" % address)
        prefix = "QTDP:-1:%08x:" % address
        actions = packets[2:packets.index("QTStart")]
        self.assertTrue(actions[-1].startswith("QTro"), actions)
        self.assertEqual(actions[-1], "QTro" + "".join(":%08x,%08x" % r for r in read_only_sections(PROGRAM)))
        actions = actions[:-1]
        for p in actions:
            self.assertTrue(p.startswith(prefix), p)
        strings = [p[len(prefix):] for p in actions]
        # Every packet but the last says another follows.
        self.assertTrue(all(s.endswith("-") for s in strings[:-1]), strings)
        self.assertFalse(strings[-1].endswith("-"))
        # The register mask: every raw register, from the highest byte down.
        mask = strings[0][:-1]
        self.assertRegex(mask, r"^R[0-9A-F]+$")
        bits = int(mask[1:], 16)
        self.assertEqual(bits & (bits + 1), 0)
        self.assertGreaterEqual(bits.bit_length(), 16)
        self.assertNotEqual(mask[1:3], "00")
        # The memory ranges, sorted and merged when less than 16 bytes apart.
        ranges = sorted([(counter, 4), (spare, 4), (values, 16)])
        merged = []
        for start, length in ranges:
            if merged and start <= merged[-1][1] + 16:
                merged[-1][1] = max(merged[-1][1], start + length)
            else:
                merged.append([start, start + length])
        hit = "".join(s.rstrip("-") for s in strings[1:] if not s.startswith("S"))
        expected_m = "".join("M-1,%08x,%X" % (s, e - s) for s, e in merged)
        self.assertTrue(hit.startswith(expected_m), (hit, expected_m))
        # The local and the expression are agent code.
        exprs = re.findall(r"X([0-9A-F]{8}),([0-9a-f]+)", hit[len(expected_m):])
        self.assertEqual(len(exprs), 2, hit)
        for length, code in exprs:
            self.assertEqual(len(code), 2 * int(length, 16))
            self.assertTrue(code.endswith("27"))  # end
        for s in strings:
            self.assertLessEqual(len(s.rstrip("-")), 184)
        stepping = [s for s in strings if s.startswith("S")]
        self.assertEqual(stepping, [strings[-1]])
        self.assertEqual(stepping[0], "SM-1,%08x,8" % pair)

    def test_args_locals_registers(self):
        agent = Agent()
        out, err = self.experiment([
            "trace add",
            "actions",
            "collect $args, $locals, $eax",
            "end",
            "trace main",
            "passcount 3",
            "disable tracepoints 2",
            "info scope add",
            "tstart",
        ], agent)
        agent.join()
        self.assertEqual(err, "")
        a1, a2 = self.address_of(out, 1), self.address_of(out, 2)
        calls = int(re.search(r"Symbol calls is in static storage at address (0x[0-9a-f]+)", out).group(1), 16)
        packets = agent.trace_packets()
        self.assertEqual(packets[1], "QTDP:1:%08x:E:0:0-" % a1)
        mask = re.fullmatch(r"QTDP:-1:%08x:R([0-9A-F]+)-" % a1, packets[2])
        self.assertIsNotNone(mask, packets[2])
        self.assertEqual(int(mask.group(1), 16) & 1, 1)  # $eax
        # The block-local static is a range; the arguments and the local, found through the
        # frame, are agent code.
        hit = re.fullmatch(r"QTDP:-1:%08x:M-1,%08x,4((?:X[0-9A-F]{8},[0-9a-f]+){3})" % (a1, calls), packets[3])
        self.assertIsNotNone(hit, packets[3])
        # They count from the functions's frame base, %ebp (register 5), which joins the mask.
        for code in re.findall(r"X[0-9A-F]{8},([0-9a-f]+)", hit.group(1)):
            self.assertTrue(code.startswith("260005"), code)
        self.assertEqual(int(mask.group(1), 16), 0x21)
        self.assertEqual(packets[4], "QTDP:2:%08x:D:0:3" % a2)
        self.assertTrue(packets[5].startswith("QTro:"))

    def test_async_target_is_not_remote(self):
        agent = Agent()
        out, err = self.run_dorv(["target async " + agent.address()], after=["tstatus", "tstart", "tfind"])
        agent.join()
        self.assertEqual(err, "Trace can only be run on remote targets.\n" * 3)
        self.assertEqual(agent.trace_packets(), [])

    def test_split_at_184(self):
        agent = Agent()
        script = ["trace add", "actions"]
        script += ["collect {int} %d" % (0x1000 + 64 * i) for i in range(8)]
        script += ["collect values[%d] + %d" % (i % 4, i) for i in range(6)]
        script += ["end", "tstart"]
        out, err = self.experiment(script, agent)
        agent.join()
        self.assertEqual(err, "")
        address = self.address_of(out, 1)
        prefix = "QTDP:-1:%08x:" % address
        strings = [p[len(prefix):].rstrip("-") for p in agent.trace_packets() if p.startswith(prefix)]
        for s in strings:
            self.assertLessEqual(len(s), 184)
        # A string is closed when the next item could take it past 184 characters, an
        # address range counting as 27.
        items = re.findall(r"M-1,[0-9a-f]{8},[0-9A-F]+|X[0-9A-F]{8},[0-9a-f]+", "".join(strings))
        self.assertEqual(items[:8], ["M-1,%08x,4" % (0x1000 + 64 * i) for i in range(8)])
        self.assertEqual(len(items), 14)
        expected, current = [], ""
        for item in items:
            weight = 27 if item.startswith("M") else len(item)
            if current and len(current) + weight > 184:
                expected.append(current)
                current = ""
            current += item
        expected.append(current)
        self.assertEqual(strings, expected)
        self.assertGreater(len(strings), 2)

    def test_errors(self):
        cases = [
            ({"QTinit": ""}, "Target does not support this command."),
            ({"QTDP*": "E115"}, "tracepoint: error in outgoing packet at field #21."),
            ({"QTDP*": "E10"}, "tracepoint: error in outgoing packet."),
            ({"QTStart": "E2beef"}, "trace API error 0xbeef."),
            ({"QTStart": "E33"}, "Target returns error code '33'."),
            ({"QTStart": "XYZ"}, "Bogus reply from target: XYZ"),
            ({"QTDP:1*": "nope"}, "Target does not support tracepoints."),
            ({"QTDP:-*": "nope"}, "Error on target while setting tracepoints."),
        ]
        for replies, message in cases:
            with self.subTest(message=message):
                agent = Agent(replies=replies)
                out, err = self.experiment(["trace add", "actions", "collect counter", "end", "tstart"], agent)
                agent.join()
                self.assertTrue(err.endswith(message + "\n"), err)
                self.assertNotIn("QTStart", agent.trace_packets()[:-1])

    def test_tstatus_and_console_output(self):
        # Console output ("O" and hex) comes before the answer and is shown.
        agent = Agent(replies={"qTStatus": ["O68690a", "T1"], "QTStop": ["O6f6b0a", "OK"],
                               "QTFrame:0": ["O6672616d650a", "F0T1"]})
        out, err = self.experiment([], agent, after=["tstatus", "tstop", "tfind 0", "p $trace_frame"])
        agent.join()
        # The target's output stream is the error stream.
        self.assertEqual(err, "hi\nok\nframe\n")
        self.assertTrue(out.endswith("$1 = 0\n"), out)
        agent = Agent(replies={"qTStatus": "X", "QTStop": "T1"})
        out, err = self.experiment([], agent, after=["tstatus", "tstop"])
        agent.join()
        self.assertEqual(err, "Bogus reply from target: X\nBogus reply from target: T1\n")

    def test_tfind_forms(self):
        agent = Agent()
        out, err = self.experiment(["trace add"], agent)
        agent.join()
        address = self.address_of(out, 1)
        agent = Agent(frame_pcs={1: address}, replies={"QTFrame:0": "F0T1", "QTFrame:3": "F3T1", "QTFrame:2": "F2T1",
                               "QTFrame:tdp:1": "F4T1", "QTFrame:1": "F1T2",
                               "QTFrame:range:*": "F5T2", "QTFrame:outside:*": "F6T2",
                               "QTFrame:pc:*": "F7T1"})
        out, err = self.experiment(["trace add", "trace t.c:18"], agent, after=[
            "tfind -",
            "tfind",
            "tfind 3",
            "tfind -",
            "tfind -5",
            "tfind tracepoint 1",
            "tfind range 0x1000",
            "tfind range 0x1000, 0x2000",
            "tfind range",
            "tfind outside 0x1000,0x2000",
            "tfind pc 0x401540",
            "tfind line t.c:18",
            "tfind 1",
            "p $trace_frame",
            "p $tracepoint",
            "p $trace_line",
            "p $trace_func",
            "p $trace_file",
            "tfind none",
            "p $trace_frame",
            "p $trace_func",
            "tfind tracepoint",
            "tfind end",
            "tfind start",
            "tfind 7",
        ])
        agent.join()
        a18 = self.address_of(out, 2)
        frames = [p for p in agent.trace_packets() if p.startswith("QTFrame")]
        m = re.search(r"QTFrame:range:(%08x):([0-9a-f]{8})" % a18, " ".join(frames))
        self.assertIsNotNone(m, frames)
        self.assertEqual(frames, [
            "QTFrame:0", "QTFrame:3", "QTFrame:2", "QTFrame:tdp:1",
            "QTFrame:range:00001000:00001001", "QTFrame:range:00001000:00002000",
            "QTFrame:outside:00001000:00002000", "QTFrame:pc:00401540",
            "QTFrame:range:%s:%s" % (m.group(1), m.group(2)),
            "QTFrame:1", "QTFrame:ffffffff", "QTFrame:ffffffff", "QTFrame:0",
            # Frame 7 does not exist: back to live debugging, once.
            "QTFrame:7", "QTFrame:ffffffff",
        ])
        self.assertGreater(int(m.group(2), 16), a18)
        self.assertEqual(err, "\n".join([
            "not debugging trace buffer",
            "invalid input (-5 is less than zero)",
            "No current tracepoint -- please supply an argument.",
        ]) + "\n")
        self.assertIn("Usage: tfind range <startaddr>,<endaddr>\n", out)
        self.assertIn('$1 = 1\n$2 = 2\n$3 = 11\n$4 = "add"\n$5 = "t.c"\n$6 = -1\n$7 = 0x0\n', out)

    def test_tfind_line(self):
        agent = Agent()
        out, err = self.experiment(["trace add", "info line 11", "info line 10"], agent)
        agent.join()
        address = self.address_of(out, 1)
        line11 = re.search(r'Line 11 of "t.c" starts at address (0x[0-9a-f]+) <[^>]*>\n   and ends at (0x[0-9a-f]+)', out)
        line10 = re.search(r'Line 10 of "t.c" starts at address (0x[0-9a-f]+) <[^>]*>\n   and ends at (0x[0-9a-f]+)', out)
        self.assertIsNotNone(line11, out)
        self.assertIsNotNone(line10, out)
        agent = Agent(pc=address)
        out, err = self.experiment([], agent, after=["tfind line", "tfind line *_start", "tfind line t.c:3",
                                                     "info address _start"])
        agent.join()
        # Only the source line of the frame the connection shows is missing.
        self.assertEqual(err, "11\tt.c: No such file or directory.\n")
        start = int(re.search(r'Symbol "_start" is at (0x[0-9a-f]+)', out).group(1), 16)
        self.assertIn("TFIND: No line number information available for address 0x%x <_start>;\n"
                      " -- will attempt to find by PC. \n" % start, out)
        self.assertIn('Line 3 of "t.c" is at address %s <add> but contains no code.\n'
                      "Attempting to find line 10 instead.\n" % line10.group(1), out)
        frames = [p for p in agent.trace_packets() if p.startswith("QTFrame")]
        s11, e11 = (int(x, 16) for x in line11.groups())
        s10, e10 = (int(x, 16) for x in line10.groups())
        self.assertEqual(frames, [
            "QTFrame:outside:%08x:%08x" % (s11, e11 - 1), "QTFrame:ffffffff",
            "QTFrame:pc:%08x" % start, "QTFrame:ffffffff",
            "QTFrame:range:%08x:%08x" % (s10, e10 - 1), "QTFrame:ffffffff",
        ])

    def test_select_none_never_recurses(self):
        agent = Agent(replies={"QTFrame:ffffffff": "F-1", "QTFrame:0": "F-1"})
        out, err = self.experiment([], agent, after=["tfind none", "set verbose on", "tfind start", "p $trace_frame"])
        agent.join()
        self.assertEqual(err, "")
        self.assertEqual([p for p in agent.trace_packets() if p.startswith("QTFrame")],
                         ["QTFrame:ffffffff", "QTFrame:0", "QTFrame:ffffffff"])
        self.assertTrue(out.endswith("End of trace buffer.\n$1 = -1\n"), out)

    def test_bad_frame_replies(self):
        for reply in ("Fzz", "F1Q", "T-1", "F1T", "OKX"):
            with self.subTest(reply=reply):
                agent = Agent(replies={"QTFrame:0": reply})
                out, err = self.experiment([], agent, after=["tfind 0"])
                agent.join()
                self.assertRegex(err, r"(Bogus reply from target: %s|Target failed to find requested trace frame\.)\n$"
                                 % reply)

    def test_unknown_tracepoint_and_unsupported_packet(self):
        agent = Agent(replies={"QTFrame:0": "F0T7", "QTFrame:1": ""})
        out, err = self.experiment(["trace add"], agent, after=["tfind 0", "tdump", "tfind 1"])
        agent.join()
        self.assertEqual(err, "No known tracepoint matches 'current' tracepoint #7.\n"
                              "Target does not support this command.\n")

    def test_tdump(self):
        agent = Agent()
        out, err = self.experiment(["trace add", "p/x &counter"], agent)
        agent.join()
        address = self.address_of(out, 1)
        counter = int(re.search(r"\$1 = (0x[0-9a-f]+)", out).group(1), 16)
        agent = Agent(replies={"QTFrame:0": "F0T1"}, frame_pcs={0: address},
                      memory={counter: 42, counter + 1: 1})
        out, err = self.experiment([
            "trace add",
            "actions",
            "collect counter, counter + 1",
            "collect $locals, $regs",
            "while-stepping 2",
            "collect spare",
            "end",
            "end",
        ], agent, after=["tdump", "tfind 0", "tdump"])
        agent.join()
        self.assertEqual(err, "warning: No current trace frame.\n")
        dump = out[out.index("Data collected at tracepoint 1, trace frame 0:\n"):].splitlines()
        # "info locals" for $locals, innermost block first.
        self.assertEqual(dump[1:5], ["counter = 298", "counter + 1 = 299", "calls = 0", "sum = 0"])
        # "info registers" for $regs, the pc at the tracepoint; nothing of the stepping actions.
        self.assertRegex(dump[5], r"^eax +0x0\s+0$")
        self.assertTrue(any(re.match(r"^eip +0x%x\s+0x%x <add\+\d+>$" % (address, address), l) for l in dump), dump)
        self.assertNotIn("spare", out)
        self.assertIn("m%x,4" % counter, agent.packets)


class Terminal(Base):
    """Typed on a terminal: the messages and questions of commands run from a terminal."""

    def on_terminal(self, agent, lines):
        source = shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "t.c"),
                             self.scratch)
        os.utime(source, (0, 0))
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.scratch)
            os.environ.update(HOME=self.scratch, TERM="dumb")
            os.execv(DORV, [DORV, "-nx", "-q", "-ex", "set editing off", "-ex", "file " + PROGRAM,
                            "-ex", "target remote " + agent.address()])
        os.write(fd, ("\n".join(lines) + "\n").encode())
        out = b""
        deadline = time.monotonic() + 120
        sent_eof = False
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 1)
            if not ready:
                if not sent_eof:
                    os.write(fd, b"\x04")
                    sent_eof = True
                continue
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            out += data
        os.close(fd)
        os.waitpid(pid, 0)
        return out.decode().replace("\r\n", "\n")

    def test_typed(self):
        agent = Agent()
        out, err = self.experiment(["trace add"], agent)
        agent.join()
        address = self.address_of(out, 1)
        agent = Agent(replies={"QTFrame:0": "F0T1", "QTFrame:1": "F1T1"}, frame_pcs={0: address, 1: address})
        saved = self.path("saved")
        out = self.on_terminal(agent, [
            "trace add", "passcount 4", "actions", "collect counter", "end",
            "tfind -", "tfind 0", "tfind -", "tfind", "tfind 5",
            "save-tracepoints " + saved, "delete tracepoints", "y", "info tracepoints",
        ])
        agent.join()
        shown = out[out.index("(dorv) Tracepoint 1"):]
        self.assertTrue(shown.startswith("\n(dorv) ".join([
            "(dorv) Tracepoint 1 at 0x%x: file t.c, line 11." % address,
            "Setting tracepoint 1's passcount to 4",
            'Enter actions for tracepoint 1, one per line.\nEnd with a line saying just "end".\n> > '
            "(dorv) not debugging trace buffer",
            "add (a=0, b=0) at t.c:11\n11\t  int sum = a + b;",
            "already at start of trace buffer",
            # The same function and frame: only the source line.
            "11\t  int sum = a + b;",
            "Target failed to find requested trace frame.",
            "Tracepoints saved to file '%s'." % saved,
            "Delete all tracepoints? (y or n) (dorv) No tracepoints.",
        ])), shown)


if __name__ == "__main__":
    unittest.main()
