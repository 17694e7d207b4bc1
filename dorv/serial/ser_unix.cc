// The "hardwire" serial interface: a terminal device driven through termios, with timed
// reads programmed into VMIN and VTIME.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/serial/serial.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace {

// Drives a terminal device by reading its termios settings, changing the fields concerned and
// writing them back. The generic layer reaches these functions through hardwire_ops. A read goes
// from hardwire_readchar through ser_base_readchar to do_hardwire_readchar, which splits a long
// wait into one-second reads and refills scb->buf. scb->current_timeout remembers the wait last
// programmed, so that program_timeout can skip needless terminal calls; code that changes VMIN or
// VTIME has to keep it in step.
int serial_hwflow;

struct baud_entry {
  int rate;
  speed_t code;
};

// Must stay in ascending order: hardwire_setbaudrate takes the first and last rows as the limits
// and searches for neighbours between them.
const baud_entry baudtab[] = {
    {50, B50},       {75, B75},       {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};
constexpr int kBauds = sizeof baudtab / sizeof baudtab[0];

int get_tty_state(serial* scb, termios* state) { return tcgetattr(scb->fd, state) < 0 ? -1 : 0; }
// TCSANOW applies the change at once, neither waiting for pending output nor discarding unread
// input.
int set_tty_state(serial* scb, const termios* state) { return tcsetattr(scb->fd, TCSANOW, state) < 0 ? -1 : 0; }

int hardwire_open(serial* scb, const char* name) {
  scb->fd = open(name, O_RDWR);
  if (scb->fd < 0) return -1;
  scb->current_timeout = 0;
  return 0;
}

void hardwire_close(serial* scb) {
  if (scb->fd < 0) return;
  close(scb->fd);
  scb->fd = -1;
}

// The state returned is allocated here and belongs to the caller; a failed query frees it and
// gives nullptr.
serial_ttystate hardwire_get_tty_state(serial* scb) {
  auto* state = static_cast<termios*>(xmalloc(sizeof(termios)));
  if (get_tty_state(scb, state) != 0) {
    xfree(state);
    return nullptr;
  }
  return state;
}

int hardwire_set_tty_state(serial* scb, serial_ttystate ttystate) {
  return set_tty_state(scb, static_cast<termios*>(ttystate));
}

// The old state is not needed, since set_tty_state discards no input in the first place.
int hardwire_noflush_set_tty_state(serial* scb, serial_ttystate new_ttystate, serial_ttystate) {
  termios copy = *static_cast<termios*>(new_ttystate);
  return set_tty_state(scb, &copy);
}

void hardwire_print_tty_state(serial*, serial_ttystate ttystate, ui_file* stream) {
  auto* state = static_cast<termios*>(ttystate);
  fprintf_filtered(stream, "c_iflag = 0x%x, c_oflag = 0x%x,\n", static_cast<unsigned>(state->c_iflag),
                   static_cast<unsigned>(state->c_oflag));
  fprintf_filtered(stream, "c_cflag = 0x%x, c_lflag = 0x%x\n", static_cast<unsigned>(state->c_cflag),
                   static_cast<unsigned>(state->c_lflag));
  fprintf_filtered(stream, "c_cc: ");
  for (int i = 0; i < NCCS; i++) fprintf_filtered(stream, "0x%x ", state->c_cc[i]);
  fprintf_filtered(stream, "\n");
}

// Draining waits until the queued output has been sent, whereas flushing below throws it away.
int hardwire_drain_output(serial* scb) { return tcdrain(scb->fd); }
int hardwire_flush_output(serial* scb) { return tcflush(scb->fd, TCOFLUSH); }

// Input can wait in two places, so the generic layer's flush runs first and then the kernel's
// queue is emptied. Only the tcflush result is returned.
int hardwire_flush_input(serial* scb) {
  ser_base_flush_input(scb);
  return tcflush(scb->fd, TCIFLUSH);
}

int hardwire_send_break(serial* scb) { return tcsendbreak(scb->fd, 0); }

void hardwire_raw(serial* scb) {
  termios state;
  if (get_tty_state(scb, &state) != 0)
    fprintf_unfiltered(dorv_stderr, "get_tty_state failed: %s\n", safe_strerror(errno));
  // With these three words zero the driver does no echo, line editing, signal characters, newline
  // translation or XON/XOFF, so bytes pass through unchanged.
  state.c_iflag = 0;
  state.c_oflag = 0;
  state.c_lflag = 0;
  // CSIZE is a mask of several bits, so the old character size must be cleared before CS8 is set.
  // CLOCAL makes the line ignore modem control signals.
  state.c_cflag &= ~(CSIZE | PARENB);
  state.c_cflag |= CLOCAL | CS8;
  // The setting is read only here, so changing remoteflow affects a port the next time it is put
  // into raw mode.
  if (serial_hwflow)
    state.c_cflag |= CRTSCTS;
  else
    state.c_cflag &= ~CRTSCTS;
  // Zero in both makes a read return at once with whatever has arrived, which is what a
  // current_timeout of 0 stands for.
  state.c_cc[VMIN] = 0;
  state.c_cc[VTIME] = 0;
  scb->current_timeout = 0;
  if (set_tty_state(scb, &state) != 0)
    fprintf_unfiltered(dorv_stderr, "set_tty_state failed: %s\n", safe_strerror(errno));
}

// Programs the terminal for a wait of timeout seconds (negative: block for one byte).
void program_timeout(serial* scb, int timeout) {
  // Saves two terminal calls on each read while the wait stays the same.
  if (timeout == scb->current_timeout) return;
  scb->current_timeout = timeout;
  termios state;
  if (get_tty_state(scb, &state) != 0)
    fprintf_unfiltered(dorv_stderr, "get_tty_state failed: %s\n", safe_strerror(errno));
  if (timeout < 0) {
    state.c_cc[VMIN] = 1;
    state.c_cc[VTIME] = 0;
  } else {
    state.c_cc[VMIN] = 0;
    // VTIME counts tenths of a second, so a wait of 1 second is stored as 10.
    state.c_cc[VTIME] = timeout * 10;
    // VTIME holds at most 25.5 seconds: wait 12 at a time.
    if (timeout * 10 > 255) {
      scb->timeout_remaining = timeout - 12;
      scb->current_timeout = 12;
      state.c_cc[VTIME] = 120;
    }
  }
  if (set_tty_state(scb, &state) != 0)
    fprintf_unfiltered(dorv_stderr, "set_tty_state failed: %s\n", safe_strerror(errno));
}

// Waits in one-second steps. A timeout of 0 polls once, and a negative one repeats until a byte or
// an error comes. A positive one gets an extra step: 3 becomes 4, and timeout_remaining then runs
// 3, 2, 1, 0, so SERIAL_TIMEOUT follows four empty reads.
int do_hardwire_readchar(serial* scb, int timeout) {
  if (timeout > 0) timeout++;
  int delta = timeout == 0 ? 0 : 1;
  for (;;) {
    // Set before program_timeout and read after an empty read to decide whether to go round again.
    // Negative values are kept as they are, so an endless wait never counts down.
    scb->timeout_remaining = timeout < 0 ? timeout : timeout - delta;
    program_timeout(scb, delta);
    scb->bufcnt = static_cast<int>(read(scb->fd, scb->buf, SERIAL_BUFSIZ));
    if (scb->bufcnt <= 0) {
      if (scb->bufcnt == 0) {
        if (scb->timeout_remaining > 0) {
          timeout = scb->timeout_remaining;
          continue;
        }
        if (scb->timeout_remaining < 0) continue;
        return SERIAL_TIMEOUT;
      }
      if (errno == EINTR) continue;
      return SERIAL_ERROR;
    }
    // The read may have brought many bytes: the first is returned, and bufcnt and bufp describe
    // the rest, left in buf for later calls.
    scb->bufcnt--;
    scb->bufp = scb->buf;
    return *scb->bufp++;
  }
}

int hardwire_readchar(serial* scb, int timeout) { return ser_base_readchar(scb, timeout, do_hardwire_readchar); }

int hardwire_setbaudrate(serial* scb, int rate) {
  speed_t code = 0;
  bool found = false;
  for (const baud_entry& b : baudtab)
    if (b.rate == rate) {
      code = b.code;
      found = true;
    }
  if (!found) {
    if (rate > baudtab[kBauds - 1].rate) {
      warning(_("Invalid baud rate %d.  Maximum value is %d."), rate, baudtab[kBauds - 1].rate);
    } else if (rate < baudtab[0].rate) {
      warning(_("Invalid baud rate %d.  Minimum value is %d."), rate, baudtab[0].rate);
    } else {
      // Both limits were ruled out above, so the search stops inside the table. For 10000 it stops
      // at 9600, because the next row, 19200, is not below the rate, and the warning names those
      // two.
      int i = 0;
      while (baudtab[i + 1].rate < rate) i++;
      warning(_("Invalid baud rate %d.  Closest values are %d and %d."), rate, baudtab[i].rate,
              baudtab[i + 1].rate);
    }
    errno = EINVAL;
    return -1;
  }
  termios state;
  if (get_tty_state(scb, &state) != 0) return -1;
  // Both directions are set, as termios keeps separate output and input speeds.
  cfsetospeed(&state, code);
  cfsetispeed(&state, code);
  return set_tty_state(scb, &state);
}

int hardwire_setstopbits(serial* scb, int num) {
  termios state;
  if (get_tty_state(scb, &state) != 0) return -1;
  switch (num) {
    case SERIAL_1_STOPBITS:
      state.c_cflag &= ~CSTOPB;
      break;
    // termios has one flag, for one or two stop bits, so one and a half is rounded up to two.
    case SERIAL_1_AND_A_HALF_STOPBITS:
    case SERIAL_2_STOPBITS:
      state.c_cflag |= CSTOPB;
      break;
    default:
      // An unknown setting gives 1, distinct from the -1 of a failed terminal call, and leaves the
      // device untouched.
      return 1;
  }
  return set_tty_state(scb, &state);
}

void show_serial_hwflow(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Hardware flow control is %s.\n"), value);
}

// The entries are positional, so their order must follow the members of serial_ops.
serial_ops hardwire_ops = {
    "hardwire",           nullptr,
    hardwire_open,        hardwire_close,
    hardwire_readchar,    ser_base_write,
    hardwire_flush_output, hardwire_flush_input,
    hardwire_send_break,  hardwire_raw,
    hardwire_get_tty_state, hardwire_set_tty_state,
    hardwire_print_tty_state, hardwire_noflush_set_tty_state,
    hardwire_setbaudrate, hardwire_setstopbits,
    hardwire_drain_output, ser_base_async,
    ser_unix_read_prim,   ser_unix_write_prim,
    nullptr,
};

}  // namespace

void _initialize_ser_hardwire() {
  serial_add_interface(&hardwire_ops);
  add_setshow_boolean_cmd("remoteflow", no_class, &serial_hwflow,
                          _("Set use of hardware flow control for remote serial I/O."),
                          _("Show use of hardware flow control for remote serial I/O."),
                          _("Enable or disable hardware flow control (RTS/CTS) on the serial port\n"
                            "when debugging using remote targets."),
                          nullptr, show_serial_hwflow, &setlist, &showlist);
}
