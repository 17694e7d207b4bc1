"""A scripted trace agent: a remote stub on 127.0.0.1 that answers the debugger's packets
from a table and records every packet it receives. It has no program: its registers and
memory are made up, and the selected trace frame decides the pc it reports."""

import socket
import struct
import threading


def checksum(payload):
    return sum(payload.encode("latin-1")) & 0xFF


class Agent:
    def __init__(self, replies=None, frame_pcs=None, memory=None, pc=0):
        # Exact packets first, then prefixes (the longest one that matches).
        self.replies = dict(replies or {})
        self.frame_pcs = dict(frame_pcs or {})
        self.memory = dict(memory or {})
        self.live_pc = pc
        self.pc = pc
        self.packets = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(120)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def address(self):
        return "127.0.0.1:%d" % self.port

    def join(self):
        self.thread.join(120)
        self.listener.close()

    def trace_packets(self):
        return [p for p in self.packets if p.startswith(("QT", "qT"))]

    def reply_to(self, packet):
        if packet in self.replies:
            reply = self.replies[packet]
        else:
            prefixes = [k for k in self.replies if k.endswith("*") and packet.startswith(k[:-1])]
            reply = self.replies[max(prefixes, key=len)] if prefixes else None
        if reply is None:
            reply = self.default_reply(packet)
        if packet.startswith("QTFrame:"):
            self.select(reply[-1] if isinstance(reply, list) else reply)
        return reply

    def select(self, reply):
        # "F<n>..." selects frame n; -1 (or "OK") goes back to live.
        if reply.startswith("F"):
            digits = reply[1:].split("T")[0]
            try:
                n = int(digits, 16)
            except ValueError:
                return
            if n >= 0x80000000:
                n -= 1 << 32
            self.pc = self.frame_pcs.get(n, self.live_pc) if n != -1 else self.live_pc
        elif reply == "OK":
            self.pc = self.live_pc

    def registers(self):
        regs = [0] * 16
        regs[4] = 0xBFFFF000  # esp
        regs[5] = 0xBFFFF010  # ebp
        regs[8] = self.pc
        return "".join(struct.pack("<I", r).hex() for r in regs)

    def default_reply(self, packet):
        if packet == "?":
            return "S05"
        if packet == "g":
            return self.registers()
        if packet.startswith("m"):
            addr, length = (int(x, 16) for x in packet[1:].split(","))
            return "".join("%02x" % self.memory.get(addr + i, 0) for i in range(length))
        if packet.startswith(("Hg", "Hc", "QTinit", "QTDP", "QTro", "QTStart", "QTStop")):
            return "OK"
        if packet == "QTFrame:ffffffff":
            return "OK"
        if packet.startswith("QTFrame:"):
            return "F-1"
        if packet == "qTStatus":
            return "T0"
        if packet.startswith("qSymbol"):
            return "OK"
        if packet in ("D",):
            return "OK"
        return ""

    def serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.settimeout(120)
        data = b""
        with conn:
            while True:
                try:
                    chunk = conn.recv(65536)
                except OSError:
                    return
                if not chunk:
                    return
                data += chunk
                while True:
                    data = data.lstrip(b"+-\x03")
                    start = data.find(b"$")
                    if start < 0:
                        break
                    end = data.find(b"#", start)
                    if end < 0 or len(data) < end + 3:
                        break
                    packet = data[start + 1:end].decode("latin-1")
                    data = data[end + 3:]
                    self.packets.append(packet)
                    conn.sendall(b"+")
                    if packet == "k":
                        return
                    reply = self.reply_to(packet)
                    # A list is several packets in a row (console output before the answer).
                    for one in reply if isinstance(reply, list) else [reply]:
                        framed = "$%s#%02x" % (one, checksum(one))
                        conn.sendall(framed.encode("latin-1"))
