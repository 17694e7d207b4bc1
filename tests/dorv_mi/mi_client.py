"""A front end's side of the debugger's machine interface: the debugger runs on pipes,
each command is one line out, and what comes back is read up to the prompt line."""

import os
import select
import subprocess
import time

PROMPT = "(dorv) "
# Generous: the machine may be loaded, and nothing here measures speed.
TIMEOUT = 60.0


class MiError(Exception):
    pass


class Mi:
    def __init__(self, program=None, interpreter="mi2", quiet=True, args=()):
        dorv = os.environ["IXO_DORV"]
        argv = [dorv, "-nx"]
        if quiet:
            argv.append("-q")
        argv.append("--interpreter=" + interpreter)
        argv.extend(args)
        if program is not None:
            argv.append(program)
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.pending = b""

    def line(self, timeout=TIMEOUT):
        """One output line without its newline; None at the end of the output."""
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise MiError("no line within %.0f s; pending %r" % (timeout, self.pending))
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            data = os.read(fd, 65536)
            if not data:
                if self.pending:
                    rest, self.pending = self.pending, b""
                    return rest.decode("latin-1")
                return None
            self.pending += data
        text, self.pending = self.pending.split(b"\n", 1)
        return text.decode("latin-1")

    def records(self, timeout=TIMEOUT):
        """Lines up to and including the next prompt line."""
        lines = []
        while True:
            text = self.line(timeout)
            if text is None:
                raise MiError("output ended after %r" % lines)
            lines.append(text)
            if text == PROMPT:
                return lines

    def send(self, command):
        self.proc.stdin.write(command.encode("latin-1") + b"\n")
        self.proc.stdin.flush()

    def cmd(self, command, timeout=TIMEOUT):
        self.send(command)
        return self.records(timeout)

    def close_input(self):
        self.proc.stdin.close()

    def finish(self, timeout=TIMEOUT):
        """The rest of the output after the input ends, and the exit status."""
        if not self.proc.stdin.closed:
            self.proc.stdin.close()
        rest = []
        while True:
            text = self.line(timeout)
            if text is None:
                break
            rest.append(text)
        status = self.proc.wait(timeout)
        self.proc.stderr.close()
        self.proc.stdout.close()
        return rest, status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
