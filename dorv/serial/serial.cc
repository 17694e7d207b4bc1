// The serial-line layer: the interface registry, opening by name, sharing by reference
// count, the session log and byte tracing.
#include "dorv/serial/serial.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Keeps the registered interfaces and the open connections in two linked lists, and passes each
// operation on a connection to its interface's table. serial_open picks the interface from the
// form of the name, while serial_fdopen wraps a descriptor that is already open; both share an
// existing entry by raising refcnt, and do_serial_close undoes this. Bytes read and written can
// also go to a log file, opened with a new named connection, and reads can be traced to
// dorv_stdlog. Interfaces must be registered before the first open that needs them.
char* serial_logfile;
int global_serial_debug_p;

namespace {

serial_ops* serial_ops_list;
// Head of the list of open connections, linked through next. An entry stays on it from its opening
// until its last reference is closed.
serial* scb_base;
serial* last_serial_opened;
ui_file* serial_logfp;
// Tag of the last log entry: 'r', 'w' or 'c', or 0 once a log has been closed. A change of tag
// starts a new line.
int serial_current_type;

const char logbase_hex[] = "hex";
const char logbase_octal[] = "octal";
const char logbase_ascii[] = "ascii";
// The closing nullptr marks the end of the choices for the enum setting.
const char* logbase_enums[] = {logbase_hex, logbase_octal, logbase_ascii, nullptr};

cmd_list_element* serial_setlist;
cmd_list_element* serial_showlist;

// One character of the session log, in the chosen base.
void serial_logchar(ui_file* stream, int ch_type, int ch, int timeout) {
  // A run of characters in the same direction shares one line and one tag, so reading two bytes
  // and then writing one makes two lines, "r" and "w".
  if (ch_type != serial_current_type) {
    fprintf_unfiltered(stream, "\n%c ", ch_type);
    serial_current_type = ch_type;
  }
  if (strcmp(serial_logbase, logbase_ascii) != 0) fputc_unfiltered(' ', stream);
  // The special results are picked out before the masking below, which would make them look like
  // ordinary bytes.
  switch (ch) {
    case SERIAL_TIMEOUT:
      fprintf_unfiltered(stream, "<Timeout: %d seconds>", timeout);
      return;
    case SERIAL_ERROR:
      // Uses errno as the failed read left it, so callers must not disturb it before logging.
      fprintf_unfiltered(stream, "<Error: %s>", safe_strerror(errno));
      return;
    case SERIAL_EOF:
      fputs_unfiltered("<Eof>", stream);
      return;
    case SERIAL_BREAK:
      fputs_unfiltered("<Break>", stream);
      return;
    default:
      break;
  }
  // A newline, value 10, comes out as 0a in hex, 012 in octal and \n in ascii. The backslash
  // itself is doubled in ascii so that it cannot be taken for the start of an escape.
  if (strcmp(serial_logbase, logbase_hex) == 0) {
    fprintf_unfiltered(stream, "%02x", ch & 0xff);
  } else if (strcmp(serial_logbase, logbase_octal) == 0) {
    fprintf_unfiltered(stream, "%03o", ch & 0xff);
  } else {
    switch (ch) {
      case '\\': fputs_unfiltered("\\\\", stream); break;
      case '\b': fputs_unfiltered("\\b", stream); break;
      case '\f': fputs_unfiltered("\\f", stream); break;
      case '\n': fputs_unfiltered("\\n", stream); break;
      case '\r': fputs_unfiltered("\\r", stream); break;
      case '\t': fputs_unfiltered("\\t", stream); break;
      case '\v': fputs_unfiltered("\\v", stream); break;
      default:
        if (isprint(ch))
          fprintf_unfiltered(stream, "%c", ch);
        else
          fprintf_unfiltered(stream, "\\x%02x", ch & 0xff);
        break;
    }
  }
}

// Returns the newest match, because serial_add_interface puts each table at the front; nullptr if
// the name is not registered.
serial_ops* serial_interface_lookup(const char* name) {
  for (serial_ops* ops = serial_ops_list; ops != nullptr; ops = ops->next)
    if (strcmp(name, ops->name) == 0) return ops;
  return nullptr;
}

void do_serial_close(serial* scb, int really_close) {
  last_serial_opened = nullptr;
  if (serial_logfp != nullptr) {
    fputs_unfiltered("\nEnd of log\n", serial_logfp);
    // With no current tag, the first entry of the next log starts its own tagged line.
    serial_current_type = 0;
    ui_file_delete(serial_logfp);
    serial_logfp = nullptr;
  }
  // Other holders still use the connection, so only the last reference goes on to tear it down.
  if (--scb->refcnt > 0) return;
  // The handler is taken off while the descriptor is still open and scb still valid, since the
  // interface's async method needs both.
  if (scb->async_handler != nullptr) serial_async(scb, nullptr, nullptr);
  // serial_un_fdopen passes 0, leaving the descriptor open for whoever supplied it.
  if (really_close) scb->ops->close(scb);
  xfree(scb->name);
  // The head has no predecessor to relink, so it is handled apart. Either way the entry leaves the
  // list before it is freed, or later searches would read freed memory.
  if (scb_base == scb) {
    scb_base = scb_base->next;
  } else {
    for (serial* tmp = scb_base; tmp != nullptr; tmp = tmp->next)
      if (tmp->next == scb) {
        tmp->next = scb->next;
        break;
      }
  }
  xfree(scb);
}

void set_serial_command(char*, int) {
  printf_unfiltered("\"set serial\" must be followed by the name of a command.\n");
  help_list(serial_setlist, "set serial ", all_commands, dorv_stdout);
}

void show_serial_command(char*, int from_tty) { cmd_show_list(serial_showlist, from_tty, ""); }

}  // namespace

// Compared by content in serial_logchar for every character, so a change of remotelogbase shows in
// the middle of a log.
const char* serial_logbase = logbase_ascii;

// The table is linked in, not copied, so it must outlive all lookups. Its next field is
// overwritten, so a table can be registered only once.
void serial_add_interface(serial_ops* optable) {
  optable->next = serial_ops_list;
  serial_ops_list = optable;
}

serial* serial_open(const char* name) {
  // Opening the same name again gives the same connection with one more reference. Entries made by
  // serial_fdopen have no name and are skipped.
  for (serial* scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->name != nullptr && strcmp(scb->name, name) == 0) {
      scb->refcnt++;
      return scb;
    }

  const char* open_name = name;
  serial_ops* ops;
  if (strcmp(name, "pc") == 0) {
    ops = serial_interface_lookup("pc");
  } else if (strncmp(name, "lpt", 3) == 0) {
    ops = serial_interface_lookup("parallel");
  } else if (name[0] == '|') {
    ops = serial_interface_lookup("pipe");
    open_name = name + 1;
    while (*open_name == ' ' || *open_name == '\t') open_name++;
  } else if (strchr(name, ':') != nullptr) {
    ops = serial_interface_lookup("tcp");
  } else {
    ops = serial_interface_lookup("hardwire");
  }
  if (ops == nullptr) {
    // The caller's message reads errno, which no failed call has set here.
    errno = ENODEV;
    return nullptr;
  }

  auto* scb = static_cast<serial*>(xzalloc(sizeof(serial)));
  scb->ops = ops;
  scb->bufcnt = 0;
  scb->bufp = scb->buf;
  // The zeroed structure would hold 0 here, which is a valid descriptor; -1 says there is no error
  // stream.
  scb->error_fd = -1;
  // The network kind throws for a name without a port.
  cleanup* old_chain = make_cleanup(xfree, scb);
  if (ops->open(scb, open_name) != 0) {
    // Running the cleanup may change errno, which tells the caller why the open failed.
    int saved = errno;
    do_cleanups(old_chain);
    errno = saved;
    return nullptr;
  }
  // From here the list owns scb, so the pending xfree must be dropped without being run.
  discard_cleanups(old_chain);
  scb->name = xstrdup(name);
  scb->next = scb_base;
  scb->refcnt = 1;
  scb_base = scb;
  last_serial_opened = scb;

  if (serial_logfile != nullptr) {
    // Mode "w" empties the file, so each newly made connection starts the log afresh; a shared one
    // returned earlier and leaves it alone.
    serial_logfp = dorv_fopen(serial_logfile, "w");
    if (serial_logfp == nullptr) perror_with_name(serial_logfile);
  }
  return scb;
}

// Lends the entry without raising refcnt, so the caller must not close it on the strength of this
// call.
serial* serial_for_fd(int fd) {
  for (serial* scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->fd == fd) return scb;
  return nullptr;
}

// Wraps the descriptor without calling the interface's open method. The caller can let go with
// serial_un_fdopen, which keeps the descriptor open, or with serial_close, which closes it on the
// last reference.
serial* serial_fdopen(int fd) {
  for (serial* scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->fd == fd) {
      scb->refcnt++;
      return scb;
    }
  serial_ops* ops = serial_interface_lookup("terminal");
  if (ops == nullptr) ops = serial_interface_lookup("hardwire");
  if (ops == nullptr) return nullptr;
  auto* scb = static_cast<serial*>(xzalloc(sizeof(serial)));
  scb->ops = ops;
  scb->bufp = scb->buf;
  scb->fd = fd;
  scb->error_fd = -1;
  scb->refcnt = 1;
  scb->next = scb_base;
  scb_base = scb;
  last_serial_opened = scb;
  return scb;
}

void serial_close(serial* scb) { do_serial_close(scb, 1); }
void serial_un_fdopen(serial* scb) { do_serial_close(scb, 0); }

int serial_readchar(serial* scb, int timeout) {
  int ch = scb->ops->readchar(scb, timeout);
  if (serial_logfp != nullptr) {
    // Writing the log may change errno, so it is restored for the tracing below and for the
    // caller, who may need it after SERIAL_ERROR.
    int saved = errno;
    serial_logchar(serial_logfp, 'r', ch, timeout);
    dorv_flush(serial_logfp);
    errno = saved;
  }
  if (serial_debug_p(scb)) {
    int saved = errno;
    fprintf_unfiltered(dorv_stdlog, "[");
    serial_logchar(dorv_stdlog, 'r', ch, timeout);
    fprintf_unfiltered(dorv_stdlog, "]");
    dorv_flush(dorv_stdlog);
    errno = saved;
  }
  return ch;
}

int serial_write(serial* scb, const char* str, int len) {
  // Logged before sending, so the log shows what was asked for even if the write fails. The mask
  // keeps bytes from 0x80 up from turning negative where char is signed.
  if (serial_logfp != nullptr) {
    for (int count = 0; count < len; count++)
      serial_logchar(serial_logfp, 'w', str[count] & 0xff, 0);
    dorv_flush(serial_logfp);
  }
  return scb->ops->write(scb, str, len);
}

// The length comes from strlen, so text produced after a zero byte is not sent.
void serial_printf(serial* desc, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* buf = xstrvprintf(format, args);
  va_end(args);
  serial_write(desc, buf, static_cast<int>(strlen(buf)));
  xfree(buf);
}

void serial_log_command(const char* cmd) {
  if (serial_logfp == nullptr) return;
  // Setting the tag makes the next byte read or written start a new line instead of running on
  // after the command.
  serial_current_type = 'c';
  fputs_unfiltered("\nc ", serial_logfp);
  fputs_unfiltered(cmd, serial_logfp);
  dorv_flush(serial_logfp);
}

// This and the plain forwarding functions below call the table entry unchecked, so an interface
// must supply each of these methods.
int serial_drain_output(serial* scb) { return scb->ops->drain_output(scb); }
int serial_flush_output(serial* scb) { return scb->ops->flush_output(scb); }
int serial_flush_input(serial* scb) { return scb->ops->flush_input(scb); }

int serial_send_break(serial* scb) {
  if (serial_logfp != nullptr) serial_logchar(serial_logfp, 'w', SERIAL_BREAK, 0);
  return scb->ops->send_break(scb);
}

void serial_raw(serial* scb) { scb->ops->go_raw(scb); }
serial_ttystate serial_get_tty_state(serial* scb) { return scb->ops->get_tty_state(scb); }
int serial_set_tty_state(serial* scb, serial_ttystate ttystate) { return scb->ops->set_tty_state(scb, ttystate); }
void serial_print_tty_state(serial* scb, serial_ttystate ttystate, ui_file* stream) {
  scb->ops->print_tty_state(scb, ttystate, stream);
}
int serial_noflush_set_tty_state(serial* scb, serial_ttystate new_ttystate, serial_ttystate old_ttystate) {
  return scb->ops->noflush_set_tty_state(scb, new_ttystate, old_ttystate);
}
int serial_setbaudrate(serial* scb, int rate) { return scb->ops->setbaudrate(scb, rate); }
int serial_setstopbits(serial* scb, int num) { return scb->ops->setstopbits(scb, num); }

int serial_can_async_p(serial* scb) { return scb->ops->async != nullptr; }
int serial_is_async_p(serial* scb) { return scb->ops->async != nullptr && scb->async_handler != nullptr; }

void serial_async(serial* scb, serial_event_ftype* handler, void* context) {
  // The interface is told only when a handler appears or disappears; replacing one handler by
  // another just swaps the pointers. Such a change needs an interface with an async method, which
  // serial_can_async_p reports.
  bool changed = (scb->async_handler == nullptr) != (handler == nullptr);
  // Stored before the interface is called, so that its async method already sees the new handler
  // and context.
  scb->async_handler = handler;
  scb->async_context = context;
  if (changed) scb->ops->async(scb, handler != nullptr);
}

int deprecated_serial_fd(serial* scb) {
  // A negative descriptor means the connection is not open, which is treated as an internal error
  // and not as a result to hand back.
  if (scb->fd < 0) internal_error(__FILE__, __LINE__, _("serial: FD not valid"));
  return scb->fd;
}

void serial_debug(serial* scb, int debug_p) { scb->debug_p = debug_p; }
// Tracing is on if either the connection's own flag or the global setting is non-zero.
int serial_debug_p(serial* scb) { return scb->debug_p || global_serial_debug_p; }

// Ties the settings to the variables above by address, so a new value counts the next time the
// code reads it: the log file name at the next new connection, the base at the next character.
void _initialize_serial() {
  add_prefix_cmd("serial", class_maintenance, set_serial_command,
                 _("Set default serial/parallel port configuration."), &serial_setlist, "set serial ",
                 0, &setlist);
  add_prefix_cmd("serial", class_maintenance, show_serial_command,
                 _("Show default serial/parallel port configuration."), &serial_showlist,
                 "show serial ", 0, &showlist);
  add_setshow_filename_cmd("remotelogfile", no_class, &serial_logfile,
                           _("Set filename for remote session recording."),
                           _("Show filename for remote session recording."),
                           _("This file is used to record the remote session for future playback\n"
                             "by dorvserver."),
                           nullptr, nullptr, &setlist, &showlist);
  add_setshow_enum_cmd("remotelogbase", no_class, logbase_enums, &serial_logbase,
                       _("Set numerical base for remote session logging"),
                       _("Show numerical base for remote session logging"), nullptr, nullptr, nullptr,
                       &setlist, &showlist);
  add_setshow_zinteger_cmd("serial", class_maintenance, &global_serial_debug_p, _("Set serial debugging."),
                           _("Show serial debugging."), _("When non-zero, serial port debugging is enabled."),
                           nullptr, nullptr, &setdebuglist, &showdebuglist);
}
