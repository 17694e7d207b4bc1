// The serial-line layer: one interface to byte streams that are terminal devices, pipes to a
// command or network connections. Lines opened by the same name are shared by reference
// count; input is buffered; a session can be logged to a file.
#pragma once

#include "dorv/shell/defs.h"

struct ui_file;
struct serial;

// Read results besides a byte 0-255.
enum serial_rc { SERIAL_ERROR = -1, SERIAL_TIMEOUT = -2, SERIAL_EOF = -3, SERIAL_BREAK = 1235 };
enum { SERIAL_1_STOPBITS = 1, SERIAL_1_AND_A_HALF_STOPBITS = 2, SERIAL_2_STOPBITS = 3 };

typedef void* serial_ttystate;
typedef void(serial_event_ftype)(serial* scb, void* context);

struct serial_ops {
  const char* name;
  serial_ops* next;
  int (*open)(serial*, const char* name);
  void (*close)(serial*);
  int (*readchar)(serial*, int timeout);
  int (*write)(serial*, const char* str, int len);
  int (*flush_output)(serial*);
  int (*flush_input)(serial*);
  int (*send_break)(serial*);
  void (*go_raw)(serial*);
  serial_ttystate (*get_tty_state)(serial*);
  int (*set_tty_state)(serial*, serial_ttystate);
  void (*print_tty_state)(serial*, serial_ttystate, ui_file*);
  int (*noflush_set_tty_state)(serial*, serial_ttystate, serial_ttystate);
  int (*setbaudrate)(serial*, int rate);
  int (*setstopbits)(serial*, int num);
  int (*drain_output)(serial*);
  void (*async)(serial*, int async_p);
  int (*read_prim)(serial*, size_t count);
  int (*write_prim)(serial*, const void* buf, size_t count);
  int (*avail)(serial*, int fd);
};

enum { SERIAL_BUFSIZ = 8192 };

struct serial {
  int fd;
  int error_fd;
  serial_ops* ops;
  void* state;
  int bufcnt;
  unsigned char* bufp;
  unsigned char buf[SERIAL_BUFSIZ];
  int current_timeout;
  int timeout_remaining;
  char* name;
  serial* next;
  int refcnt;
  int debug_p;
  int async_state;
  void* async_context;
  serial_event_ftype* async_handler;
};

void serial_add_interface(serial_ops* optable);
serial* serial_open(const char* name);
serial* serial_fdopen(int fd);
serial* serial_for_fd(int fd);
void serial_close(serial* scb);
void serial_un_fdopen(serial* scb);
int serial_readchar(serial* scb, int timeout);
int serial_write(serial* scb, const char* str, int len);
void serial_printf(serial* desc, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);
int serial_drain_output(serial* scb);
int serial_flush_output(serial* scb);
int serial_flush_input(serial* scb);
int serial_send_break(serial* scb);
void serial_raw(serial* scb);
serial_ttystate serial_get_tty_state(serial* scb);
int serial_set_tty_state(serial* scb, serial_ttystate ttystate);
void serial_print_tty_state(serial* scb, serial_ttystate ttystate, ui_file* stream);
int serial_noflush_set_tty_state(serial* scb, serial_ttystate new_ttystate, serial_ttystate old_ttystate);
int serial_setbaudrate(serial* scb, int rate);
int serial_setstopbits(serial* scb, int num);
int serial_can_async_p(serial* scb);
int serial_is_async_p(serial* scb);
void serial_async(serial* scb, serial_event_ftype* handler, void* context);
int deprecated_serial_fd(serial* scb);
void serial_debug(serial* scb, int debug_p);
int serial_debug_p(serial* scb);
void serial_log_command(const char* cmd);

// The settings: the session-log file and base, and "set debug serial".
extern char* serial_logfile;
extern const char* serial_logbase;
extern int global_serial_debug_p;

// The common base of the interfaces (ser_base.cc).
int ser_base_readchar(serial* scb, int timeout, int (*do_readchar)(serial*, int timeout));
int ser_base_wait_for(serial* scb, int timeout);
int ser_base_readchar_select(serial* scb, int timeout);
int ser_base_write(serial* scb, const char* str, int len);
int ser_base_flush_output(serial* scb);
int ser_base_flush_input(serial* scb);
int ser_base_send_break(serial* scb);
void ser_base_raw(serial* scb);
serial_ttystate ser_base_get_tty_state(serial* scb);
int ser_base_set_tty_state(serial* scb, serial_ttystate ttystate);
void ser_base_print_tty_state(serial* scb, serial_ttystate ttystate, ui_file* stream);
int ser_base_noflush_set_tty_state(serial* scb, serial_ttystate new_ttystate, serial_ttystate old_ttystate);
int ser_base_setbaudrate(serial* scb, int rate);
int ser_base_setstopbits(serial* scb, int num);
int ser_base_drain_output(serial* scb);
void ser_base_async(serial* scb, int async_p);
// The readchar of the stream kinds: the base reader over a wait for readability.
int ser_base_readchar_over_select(serial* scb, int timeout);
// The operations of a stream kind (pipe, network): the base entries with its own open,
// close and primitive read and write.
serial_ops ser_base_stream_ops(const char* name, int (*open)(serial*, const char*), void (*close)(serial*),
                               int (*read_prim)(serial*, size_t), int (*write_prim)(serial*, const void*, size_t));
// read_prim and write_prim of descriptors: read (retried on EINTR) and write.
int ser_unix_read_prim(serial* scb, size_t count);
int ser_unix_write_prim(serial* scb, const void* buf, size_t len);
