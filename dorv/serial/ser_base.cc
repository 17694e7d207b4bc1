// The common base of the serial interfaces: the buffered, timed character reader, the
// write loop, input flushing, the copy of an error descriptor's output and the scheduling
// that hands a line's input to the event loop.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dorv/shell/event_loop.h"
#include "dorv/output/pager.h"
#include "dorv/serial/serial.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Both states are negative because async_state otherwise holds the id of a pending timer, which is
// zero or more.
enum { NOTHING_SCHEDULED = -2, FD_SCHEDULED = -1 };

void fd_event(int error, void* context);
void push_event(void* context);

// Keeps one event source per asynchronous line. With an empty buffer the descriptor is watched;
// with bytes, an end of file or an error held in bufcnt a timer is used, since the descriptor need
// not become readable again for input already taken from it.
void reschedule(serial* scb) {
  if (!serial_is_async_p(scb)) return;
  int next_state;
  if (scb->bufcnt == 0) {
    switch (scb->async_state) {
      case FD_SCHEDULED:
        next_state = FD_SCHEDULED;
        break;
      case NOTHING_SCHEDULED:
        add_file_handler(scb->fd, fd_event, scb);
        next_state = FD_SCHEDULED;
        break;
      default:
        // The timer was set for buffered input that has since been read; left in place, it would
        // call the handler with nothing to deliver.
        delete_timer(scb->async_state);
        add_file_handler(scb->fd, fd_event, scb);
        next_state = FD_SCHEDULED;
        break;
    }
  } else {
    switch (scb->async_state) {
      case FD_SCHEDULED:
        delete_file_handler(scb->fd);
        // A delay of zero hands over the input from the event loop rather than from inside the
        // current call.
        next_state = create_timer(0, push_event, scb);
        break;
      case NOTHING_SCHEDULED:
        next_state = create_timer(0, push_event, scb);
        break;
      default:
        // A timer is already pending and a second one would call the handler twice.
        next_state = scb->async_state;
        break;
    }
  }
  if (serial_debug_p(scb)) {
    if (next_state == FD_SCHEDULED && scb->async_state != FD_SCHEDULED)
      fprintf_unfiltered(dorv_stdlog, "[fd%d->fd-scheduled]\n", scb->fd);
    else if (next_state >= 0 && scb->async_state == FD_SCHEDULED)
      fprintf_unfiltered(dorv_stdlog, "[fd%d->timer-scheduled]\n", scb->fd);
  }
  scb->async_state = next_state;
}

// Refills the buffer from its start, so it may be called just when bufcnt is 0. End of file and
// errors are stored in bufcnt as negative codes, where later reads find them.
void fill_from_prim(serial* scb) {
  int n = scb->ops->read_prim(scb, SERIAL_BUFSIZ);
  if (n == 0) {
    scb->bufcnt = SERIAL_EOF;
  } else if (n < 0) {
    scb->bufcnt = SERIAL_ERROR;
  } else {
    scb->bufcnt = n;
    scb->bufp = scb->buf;
  }
}

// The handler may close the line (the program's end can take the connection with it): the
// line lives until the handler has returned.
void call_handler(serial* scb) {
  // The extra reference raises a count of 1 to 2. If the handler closes the line, the count is
  // back at 1 and the last close happens here, after which scb must not be touched. Otherwise the
  // reference is dropped and the next event arranged.
  scb->refcnt++;
  scb->async_handler(scb, scb->async_context);
  if (scb->refcnt == 1) {
    serial_close(scb);
    return;
  }
  scb->refcnt--;
  reschedule(scb);
}

void fd_event(int error, void* context) {
  // A read is made just when the buffer is empty, as it would overwrite bytes not yet taken.
  auto* scb = static_cast<serial*>(context);
  if (error != 0)
    scb->bufcnt = SERIAL_ERROR;
  else if (scb->bufcnt == 0)
    fill_from_prim(scb);
  call_handler(scb);
}

void push_event(void* context) {
  auto* scb = static_cast<serial*>(context);
  // The timer has fired and its id is no longer valid. Clearing it before the handler runs keeps
  // reschedule and ser_base_async from deleting it.
  scb->async_state = NOTHING_SCHEDULED;
  call_handler(scb);
}

// Copies what the error descriptor holds to the debugger's error stream, line by line.
void copy_error_output(serial* scb) {
  for (;;) {
    int to_read = 80;
    // Asking first how much is there avoids a read that would block. A negative answer leaves the
    // size at 80; without avail, the loop ends when read returns zero or less.
    if (scb->ops->avail != nullptr) {
      int avail = scb->ops->avail(scb, scb->error_fd);
      if (avail == 0) break;
      if (avail > 0 && avail < 80) to_read = avail;
    }
    // One byte more than the largest read, for the NUL that strchr and the printing need.
    char buf[81];
    ssize_t s = read(scb->error_fd, buf, to_read);
    if (s <= 0) break;
    buf[s] = '\0';
    char* current = buf;
    char* newline;
    while ((newline = strchr(current, '\n')) != nullptr) {
      *newline = '\0';
      fputs_unfiltered(current, dorv_stderr);
      fputs_unfiltered("\n", dorv_stderr);
      current = newline + 1;
    }
    fputs_unfiltered(current, dorv_stderr);
  }
}

}  // namespace

// Waits in slices of one second: a timeout of 2 gives up after two of them, 0 polls once and a
// negative value waits without limit. An interrupted slice is repeated and not counted.
int ser_base_wait_for(serial* scb, int timeout) {
  for (;;) {
    int n = dorv_wait_readable(scb->fd, timeout == 0 ? 0 : 1000);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SERIAL_ERROR;
    }
    if (n > 0) return 0;
    // One slice has passed.
    if (timeout > 0) timeout--;
    if (timeout == 0) return SERIAL_TIMEOUT;
  }
}

// Needs an empty buffer, as a refill replaces its contents. A timeout returns before bufcnt is
// changed, while an end of file or error stays recorded there.
int ser_base_readchar_select(serial* scb, int timeout) {
  int status = ser_base_wait_for(scb, timeout);
  if (status < 0) return status;
  fill_from_prim(scb);
  if (scb->bufcnt <= 0) return scb->bufcnt;
  scb->bufcnt--;
  return *scb->bufp++;
}

// Takes a buffered byte first and calls do_readchar just when nothing is held. A stored end of
// file or error is returned again on later calls without touching the descriptor.
int ser_base_readchar(serial* scb, int timeout, int (*do_readchar)(serial*, int timeout)) {
  int ch;
  if (scb->bufcnt > 0) {
    scb->bufcnt--;
    ch = *scb->bufp++;
  } else if (scb->bufcnt < 0) {
    ch = scb->bufcnt;
  } else {
    ch = do_readchar(scb, timeout);
    if (ch == SERIAL_TIMEOUT)
      scb->bufcnt = 0;
    else if (ch == SERIAL_ERROR || ch == SERIAL_EOF)
      scb->bufcnt = ch;
  }
  if (scb->error_fd != -1) copy_error_output(scb);
  // The read may have emptied or filled the buffer, which changes the event source the line needs.
  reschedule(scb);
  return ch;
}

// Returns 0 once the whole text is out and 1 on failure. A short write continues after the part
// taken: if 4 of 10 bytes go out, the next call offers 6.
int ser_base_write(serial* scb, const char* str, int len) {
  while (len > 0) {
    int cc = scb->ops->write_prim(scb, str, len);
    if (cc < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    len -= cc;
    str += cc;
  }
  return 0;
}

// The do-nothing operations here and below report success, so callers can treat a line without
// such settings like any other.
int ser_base_flush_output(serial*) { return 0; }

int ser_base_flush_input(serial* scb) {
  // A stored end of file or error is kept and reported, not discarded as input.
  if (scb->bufcnt < 0) return SERIAL_ERROR;
  scb->bufcnt = 0;
  scb->bufp = scb->buf;
  return 0;
}

int ser_base_send_break(serial*) { return 0; }
void ser_base_raw(serial*) {}
serial_ttystate ser_base_get_tty_state(serial*) { return xmalloc(4); }
int ser_base_set_tty_state(serial*, serial_ttystate) { return 0; }
void ser_base_print_tty_state(serial*, serial_ttystate, ui_file*) {}
int ser_base_noflush_set_tty_state(serial*, serial_ttystate, serial_ttystate) { return 0; }
int ser_base_setbaudrate(serial*, int) { return 0; }
int ser_base_setstopbits(serial*, int) { return 0; }
int ser_base_drain_output(serial*) { return 0; }

// Switching on starts from an empty state and lets reschedule choose the source. Switching off
// removes the handler or timer directly, so that no event arrives for the line afterwards.
void ser_base_async(serial* scb, int async_p) {
  if (async_p) {
    scb->async_state = NOTHING_SCHEDULED;
    if (serial_debug_p(scb)) fprintf_unfiltered(dorv_stdlog, "[fd%d->asynchronous]\n", scb->fd);
    reschedule(scb);
  } else {
    if (serial_debug_p(scb)) fprintf_unfiltered(dorv_stdlog, "[fd%d->synchronous]\n", scb->fd);
    if (scb->async_state == FD_SCHEDULED)
      delete_file_handler(scb->fd);
    else if (scb->async_state >= 0)
      delete_timer(scb->async_state);
    scb->async_state = NOTHING_SCHEDULED;
  }
}

// Writes to the start of scb->buf, so count must not exceed its size; fill_from_prim passes
// SERIAL_BUFSIZ.
int ser_unix_read_prim(serial* scb, size_t count) {
  for (;;) {
    ssize_t n = read(scb->fd, scb->buf, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

// An interrupted write is not repeated here, because ser_base_write tests errno and tries again.
int ser_unix_write_prim(serial* scb, const void* buf, size_t len) {
  return static_cast<int>(write(scb->fd, buf, len));
}

int ser_base_readchar_over_select(serial* scb, int timeout) {
  return ser_base_readchar(scb, timeout, ser_base_readchar_select);
}

// Builds the table for a line that differs in opening, closing and raw input and output, with the
// shared functions for the rest. The initializers go by position, so their order must follow the
// fields of serial_ops.
serial_ops ser_base_stream_ops(const char* name, int (*open)(serial*, const char*), void (*close)(serial*),
                               int (*read_prim)(serial*, size_t), int (*write_prim)(serial*, const void*, size_t)) {
  return serial_ops{
      name,
      nullptr,
      open,
      close,
      ser_base_readchar_over_select,
      ser_base_write,
      ser_base_flush_output,
      ser_base_flush_input,
      ser_base_send_break,
      ser_base_raw,
      ser_base_get_tty_state,
      ser_base_set_tty_state,
      ser_base_print_tty_state,
      ser_base_noflush_set_tty_state,
      ser_base_setbaudrate,
      ser_base_setstopbits,
      ser_base_drain_output,
      ser_base_async,
      read_prim,
      write_prim,
      nullptr,
  };
}
