// The stub's end of the connection: a TCP listener or a serial device, framed packets
// with their acknowledgements, the interrupt byte while the program runs, symbol
// look-ups of the debugger and console output.
#pragma once

#include <cstdint>

// max(2000, 2 x register bytes + 32): 2000 for the i386 Linux block of 312 bytes.
constexpr int PBUFSIZ = 2000;

// getpkt's answer for a frame longer than the buffer: read whole, acknowledged, refused.
constexpr int PACKET_TOO_LONG = -2;

extern int remote_desc;
extern int remote_debug;
extern int all_symbols_looked_up;
// How long, in milliseconds, the stub waits for the rest of a packet it has begun to read,
// for the acknowledgement of one it sent, and for the connection to take what it writes;
// past it the connection counts as lost. Only the wait for a packet's first byte has no
// limit: the debugger may rightly say nothing for hours.
extern int remote_io_timeout_ms;

void remote_open(const char* name);
void remote_close();
int getpkt(char* buf);
int putpkt(const char* buf);
int putpkt_binary(const char* buf, int len);

void initialize_async_io();
void enable_async_io();
void disable_async_io();
// Consumes interrupt bytes already read into the input buffer (they came with the resume
// packet, before interrupts were switched on) and asks the back end to stop the program.
void check_buffered_interrupt();

int look_up_one_symbol(const char* name, uint64_t* addrp);
// Empties the cache of symbol answers, whose addresses belong to the program that has
// gone (another run loads its libraries elsewhere).
void forget_symbols();
void monitor_output(const char* msg);
