"""Connecting to dorvserver with -target-select remote, and copying files to and from the
target and deleting them there with the -target-file- commands."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from mi_client import Mi, PROMPT, TIMEOUT
from session import FIXTURES, Session


class Stub:
    """dorvserver on 127.0.0.1, on a port of the system's choosing, serving PROGRAM."""

    def __init__(self, program, args=()):
        self.program_name = os.path.basename(program)
        self.proc = subprocess.Popen([os.environ["IXO_DORVSERVER"], "127.0.0.1:0", program, *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        self.err = b""
        self.port = self._listening_port()

    def _listening_port(self):
        deadline = time.monotonic() + TIMEOUT
        fd = self.proc.stderr.fileno()
        while True:
            m = re.search(rb"Listening on port (\d+)\n", self.err)
            if m:
                return int(m.group(1))
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("dorvserver did not listen: %r" % self.err)
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                data = os.read(fd, 4096)
                if not data:
                    raise AssertionError("dorvserver ended: %r" % self.err)
                self.err += data

    def wait_until_spinning(self):
        """Waits until the stub's program has used a fifth of a second of processor time: it
        is in its endless loop then, past every stop its loader makes on the way."""
        pid = int(re.search(rb"pid = (\d+)", self.err).group(1))
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[11]) + int(fields[12]) >= os.sysconf("SC_CLK_TCK") // 5:
                return
            time.sleep(0.05)
        raise AssertionError("the program of the stub does not run")

    def stop(self):
        # The program the stub started ("pid = N") goes with it, while it is still ours.
        m = re.search(rb"pid = (\d+)", self.err)
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stderr.close()
        if m:
            pid = int(m.group(1))
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if self.program_name.encode() in f.read():
                        os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


class Remote(Session):
    def setUp(self):
        super().setUp()
        self.stub = Stub(self.program)
        self.addCleanup(self.stub.stop)
        self.scratch = tempfile.mkdtemp(prefix="dorv_mi_remote.")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def connect(self):
        lines = self.mi.cmd("3-target-select remote 127.0.0.1:%d" % self.stub.port)
        self.assertEqual(lines[-1], PROMPT)
        # The output buffer follows: the stub's program stopped at its entry point.
        self.assertRegex(lines[-2], r'^3\^connected,thread-id="1",frame=\{addr="0x[0-9a-f]{8}",func="_start",'
                         r'args=\[\]\}$')

    def path(self, name):
        return os.path.join(self.scratch, name)

    def raised(self, command, message):
        """A command whose error was raised: the error stream shows it, then the result."""
        escaped = message.replace("\\", "\\\\").replace('"', '\\"')
        self.assertEqual(self.mi.cmd(command), ['&"%s\\n"' % escaped, '^error,msg="%s"' % escaped, PROMPT],
                         command)

    def test_connect_then_stopped_program_answers(self):
        self.connect()
        # The stub's program is stopped at its first instruction, its globals readable.
        self.assertRegex(self.done("-data-evaluate-expression $pc"), r'^,value="0x[0-9a-f]+')
        self.assertEqual(self.done("-data-list-register-names 8"), ',register-names=["eip"]')

    def test_async_target_reports_the_stop_after_running(self):
        lines = self.mi.cmd("3-target-select async 127.0.0.1:%d" % self.stub.port)
        self.assertEqual(lines[-1], PROMPT)
        self.assertRegex(lines[-2], r'^3\^connected,')
        self.assertRegex(self.done("-break-insert depth"), r'^,bkpt=\{number="1"')
        # The command is answered at once; the stop comes on its own when the program gets
        # there, and so does its end.
        self.assertEqual(self.mi.cmd("4-exec-continue"), ["4^running", PROMPT])
        lines = self.mi.records()
        self.assertTrue(any(l.startswith('4*stopped,reason="breakpoint-hit",bkptno="1"') for l in lines), lines)
        self.assertEqual(self.done("-break-delete 1"), "")
        self.assertEqual(self.mi.cmd("5-exec-continue"), ["5^running", PROMPT])
        lines = self.mi.records()
        self.assertIn('5*stopped,reason="exited-normally"', lines)

    def test_interrupt_reports_the_stop_of_the_command_that_ran_the_program(self):
        # A program that spins once it is given an argument: the debugger's own program,
        # then the stub's dynamically linked one given to the debugger too (whose loader
        # stops the program on the way, unseen, before the interrupt).
        for stub_program, mi in ((os.path.join(FIXTURES, "mi_prog"), self.mi),
                                 (os.path.join(FIXTURES, "mi_prog_pie"), None)):
            if mi is None:
                mi = Mi(stub_program)
                self.addCleanup(mi.kill)
                self.assertEqual(mi.records()[-1], PROMPT)
            with self.subTest(stub_program=stub_program):
                self.interrupt_the_spinning_program(mi, stub_program)

    def interrupt_the_spinning_program(self, mi, stub_program):
        stub = Stub(stub_program, ["spin"])
        self.addCleanup(stub.stop)
        lines = mi.cmd("1-target-select async 127.0.0.1:%d" % stub.port)
        self.assertRegex(lines[-2], r'^1\^connected,')
        self.assertEqual(mi.cmd("2-exec-continue"), ["2^running", PROMPT])
        stub.wait_until_spinning()
        # Refused while it runs; the interrupt is answered at once, and the stop that
        # follows is the running command's.
        self.assertEqual(mi.cmd("3-data-evaluate-expression 1"),
                         ['3^error,msg="Cannot execute command data-evaluate-expression while target running"',
                          PROMPT])
        self.assertEqual(mi.cmd("4-exec-interrupt"), ["4^done", PROMPT])
        lines = mi.records()
        self.assertEqual(lines[-1], PROMPT)
        self.assertTrue(lines[-2].startswith('2*stopped,reason="signal-received",signal-name="SIGINT"'), lines)
        # Again, with an interrupt that has no token of its own.
        self.assertEqual(mi.cmd("5-exec-continue"), ["5^running", PROMPT])
        self.assertEqual(mi.cmd("-exec-interrupt"), ["^done", PROMPT])
        lines = mi.records()
        self.assertTrue(lines[-2].startswith('5*stopped,reason="signal-received"'), lines)

    def test_files_round_trip_every_byte_value(self):
        self.connect()
        # Every byte value, over more than one packet's worth, with an odd tail.
        content = bytes(range(256)) * 97 + bytes(range(255, -1, -3))
        local = self.path("local.bin")
        with open(local, "wb") as f:
            f.write(content)
        remote = self.path("on_target.bin")
        back = self.path("back.bin")

        self.assertEqual(self.done("-target-file-put %s %s" % (local, remote)), "")
        with open(remote, "rb") as f:
            self.assertEqual(f.read(), content)
        self.assertEqual(self.done("-target-file-get %s %s" % (remote, back)), "")
        with open(back, "rb") as f:
            self.assertEqual(f.read(), content)
        # No temporary of the copy is left beside it.
        self.assertEqual(sorted(os.listdir(self.scratch)), ["back.bin", "local.bin", "on_target.bin"])

        # Files that end in a byte that travels escaped.
        for last in b"}#$":
            tail = (b"}#$*" * 50) + bytes([last])
            with open(local, "wb") as f:
                f.write(tail)
            self.assertEqual(self.done("-target-file-put %s %s" % (local, remote)), "")
            with open(remote, "rb") as f:
                self.assertEqual(f.read(), tail)

        # An empty file goes both ways too.
        empty = self.path("empty")
        open(empty, "wb").close()
        self.assertEqual(self.done("-target-file-put %s %s" % (empty, remote)), "")
        self.assertEqual(os.path.getsize(remote), 0)
        self.assertEqual(self.done("-target-file-get %s %s" % (remote, back)), "")
        self.assertEqual(os.path.getsize(back), 0)

        self.assertEqual(self.done("-target-file-delete " + remote), "")
        self.assertFalse(os.path.exists(remote))
        self.raised("-target-file-delete " + remote, "Remote I/O error: No such file or directory")
        self.raised("-target-file-get %s %s" % (remote, back), "Remote I/O error: No such file or directory")
        missing = self.path("nosuch")
        self.raised("-target-file-put %s %s" % (missing, remote), missing + ": No such file or directory.")
        # A failed fetch leaves the earlier local copy alone.
        self.assertEqual(os.path.getsize(back), 0)

    def test_usage_and_option_errors(self):
        cases = [
            ("-target-file-get", "mi_cmd_target_file_get: Usage: REMOTE_FILE LOCAL_FILE"),
            ("-target-file-get a", "mi_cmd_target_file_get: Usage: REMOTE_FILE LOCAL_FILE"),
            ("-target-file-get a b c", "mi_cmd_target_file_get: Usage: REMOTE_FILE LOCAL_FILE"),
            ("-target-file-get -x a b", "mi_cmd_target_file_get: Unknown option ``x''"),
            ("-target-file-put a", "mi_cmd_target_file_put: Usage: LOCAL_FILE REMOTE_FILE"),
            ("-target-file-put -- a", "mi_cmd_target_file_put: Usage: LOCAL_FILE REMOTE_FILE"),
            ("-target-file-put -o a b", "mi_cmd_target_file_put: Unknown option ``o''"),
            ("-target-file-delete", "mi_cmd_target_file_delete: Usage: REMOTE_FILE"),
            ("-target-file-delete a b", "mi_cmd_target_file_delete: Usage: REMOTE_FILE"),
            ("-target-file-delete -r a", "mi_cmd_target_file_delete: Unknown option ``r''"),
        ]
        for command, message in cases:
            self.raised(command, message)
        # Words after "--" are files even when they begin with a dash; without a remote
        # target there is nothing to copy them to.
        for command in ("-target-file-put -- -a b", "-target-file-get a b", "-target-file-delete a"):
            self.raised(command, "command can only be used with remote target")


if __name__ == "__main__":
    unittest.main()
