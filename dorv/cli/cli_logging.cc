// "set logging": the four output streams are replaced by a stream on the log file, or by a
// tee of the screen and the log file, and structured output is redirected to it.
#include <cstring>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/init.h"
#include "dorv/shell/interps.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

namespace {

// The file the next "set logging on" will open. It is a heap string, freed and replaced when a new
// name is given.
char* logging_filename;
int logging_overwrite;
int logging_redirect;
// The name of the file being logged to, or null when logging is off. Its being set is the test for
// active logging, and it stays the same when logging_filename is changed meanwhile.
char* saved_filename;

// The four streams in use before logging began. They are kept as plain pointers and are not closed
// from here.
struct saved_output_files {
  ui_file* out;
  ui_file* err;
  ui_file* log;
  ui_file* targ;
} saved_output;
// The stream logging put in their place, and the structured output redirected to it:
// another interpreter may be current when logging stops, with streams of its own.
ui_file* logging_stream;
ui_out* logging_uiout;

cmd_list_element* set_logging_cmdlist;
cmd_list_element* show_logging_cmdlist;

void show_logging_filename(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The current logfile is \"%s\".\n"), value);
}

void show_logging_overwrite(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Whether logging overwrites or appends to the log file is %s.\n"), value);
}

void show_logging_redirect(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("The logging output mode is %s.\n"), value);
}

// Takes the stream variable by reference and changes it only if it still holds the logging stream.
// A stream that something else has installed since then is left in place.
void put_back(ui_file*& stream, ui_file* saved) {
  if (stream == logging_stream) stream = saved;
}

void pop_output_files() {
  // Wherever the logging stream is still in use (the current streams, or the console's
  // kept while another interpreter is current), the saved stream comes back.
  put_back(dorv_stdout, saved_output.out);
  put_back(dorv_stderr, saved_output.err);
  put_back(dorv_stdlog, saved_output.log);
  put_back(dorv_stdtarg, saved_output.targ);
  // The console's kept streams are handled apart from the four globals, because while another
  // interpreter is current they are not the same variables.
  console_streams_put_back(logging_stream, saved_output.out, saved_output.err, saved_output.log,
                           saved_output.targ);
  // A protocol that refused the redirection when logging began has none to cancel.
  ui_out_redirect(logging_uiout, nullptr);
  // A tee closes the log file and keeps the screen; a file stream closes the file.
  ui_file_delete(logging_stream);
  // This happens after the deletion and after each put_back, since those compare against
  // logging_stream to find the places that still use it.
  logging_stream = nullptr;
  logging_uiout = nullptr;
  saved_output = saved_output_files{};
}

// Opens the log file, wraps it in a tee unless output is to go to the file alone, and then swaps
// the four streams. All that can fail with an error comes before the swap, so a failed start
// leaves the output as it was.
void handle_redirections(int from_tty) {
  if (saved_filename != nullptr) {
    fprintf_unfiltered(dorv_stdout, "Already logging to %s.\n", saved_filename);
    return;
  }
  // The overwrite and redirect settings are read here and at the tee below. Changing them while
  // logging runs takes effect at the next start.
  ui_file* output = dorv_fopen(logging_filename, logging_overwrite ? "w" : "a");
  if (output == nullptr) perror_with_name(_("set logging"));
  // Until the streams are swapped, an error would otherwise leave the open file behind.
  cleanup* cleanups = make_cleanup_ui_file_delete(output);

  if (!logging_redirect) {
    // The flags say which side the tee closes: 0 for the screen, which must outlive logging, and 1
    // for the log file.
    output = tee_file_new(dorv_stdout, 0, output, 1);
    if (output == nullptr) perror_with_name(_("set logging"));
    // The tee now owns the file. The file's own cleanup is dropped and one for the tee takes its
    // place, so that the file is not closed twice.
    discard_cleanups(cleanups);
    cleanups = make_cleanup_ui_file_delete(output);
    // Written before the swap, so the notice goes to the screen and does not end up in the log.
    if (from_tty) fprintf_unfiltered(dorv_stdout, "Copying output to %s.\n", logging_filename);
  } else if (from_tty) {
    fprintf_unfiltered(dorv_stdout, "Redirecting output to %s.\n", logging_filename);
  }
  discard_cleanups(cleanups);

  // A copy, because "set logging file" or "set logging on NAME" may free logging_filename while
  // this log is still open.
  saved_filename = xstrdup(logging_filename);
  // Must come before the assignments below, which overwrite the values kept here.
  saved_output = {dorv_stdout, dorv_stderr, dorv_stdlog, dorv_stdtarg};
  dorv_stdout = output;
  dorv_stderr = output;
  dorv_stdlog = output;
  dorv_stdtarg = output;
  logging_stream = output;
  logging_uiout = uiout;
  // A refusal is a warning and not an error: the four streams stay redirected, and only the
  // structured output keeps its former destination.
  if (ui_out_redirect(uiout, output) < 0) warning(_("Current output protocol does not support redirection"));
}

// A name given here replaces the stored one for later logs too. This also happens when logging is
// already on, and then the open log carries on under its old name.
void set_logging_on(char* args, int from_tty) {
  const char* rest = args;
  if (rest != nullptr && *rest != '\0') {
    xfree(logging_filename);
    logging_filename = xstrdup(rest);
  }
  handle_redirections(from_tty);
}

void set_logging_off(char*, int from_tty) {
  if (saved_filename == nullptr) return;
  // The streams come back first, so the message below is written to the restored output. The name
  // is freed after it has been printed.
  pop_output_files();
  if (from_tty) fprintf_unfiltered(dorv_stdout, "Done logging to %s.\n", saved_filename);
  xfree(saved_filename);
  saved_filename = nullptr;
}

void set_logging_command(char*, int) {
  printf_unfiltered(_("\"set logging\" lets you log output to a file.\n"));
  printf_unfiltered(_("Usage: set logging on [FILENAME]\n"));
  printf_unfiltered(_("       set logging off\n"));
  printf_unfiltered(_("       set logging file FILENAME\n"));
  printf_unfiltered(_("       set logging overwrite [on|off]\n"));
  printf_unfiltered(_("       set logging redirect [on|off]\n"));
}

void show_logging_command(char*, int) {
  if (saved_filename != nullptr) printf_unfiltered(_("Currently logging to \"%s\".\n"), saved_filename);
  // While logging, the future name is mentioned only if it differs from the file in use.
  if (saved_filename == nullptr || strcmp(logging_filename, saved_filename) != 0)
    printf_unfiltered(_("Future logs will be written to %s.\n"), logging_filename);
  if (logging_overwrite)
    printf_unfiltered(_("Logs will overwrite the log file.\n"));
  else
    printf_unfiltered(_("Logs will be appended to the log file.\n"));
  if (logging_redirect)
    printf_unfiltered(_("Output will be sent only to the log file.\n"));
  else
    printf_unfiltered(_("Output will be logged and displayed.\n"));
}

}  // namespace

void _initialize_cli_logging() {
  // The two prefix commands fill in the lists that the subcommands below are added to, so they are
  // registered first.
  add_prefix_cmd("logging", class_support, set_logging_command, _("Set logging options"), &set_logging_cmdlist,
                 "set logging ", 0, &setlist);
  add_prefix_cmd("logging", class_support, show_logging_command, _("Show logging options"),
                 &show_logging_cmdlist, "show logging ", 0, &showlist);
  add_setshow_boolean_cmd("overwrite", class_support, &logging_overwrite,
                          _("Set whether logging overwrites or appends to the log file."),
                          _("Show whether logging overwrites or appends to the log file."),
                          _("If set, logging overrides the log file."), nullptr, show_logging_overwrite,
                          &set_logging_cmdlist, &show_logging_cmdlist);
  add_setshow_boolean_cmd("redirect", class_support, &logging_redirect, _("Set the logging output mode."),
                          _("Show the logging output mode."),
                          _("If redirect is off, output will go to both the screen and the log file.\n"
                            "If redirect is on, output will go only to the log file."),
                          nullptr, show_logging_redirect, &set_logging_cmdlist, &show_logging_cmdlist);
  add_setshow_filename_cmd("file", class_support, &logging_filename, _("Set the current logfile."),
                           _("Show the current logfile."), _("The logfile is used when directing DORV's output."),
                           nullptr, show_logging_filename, &set_logging_cmdlist, &show_logging_cmdlist);
  add_cmd("on", class_support, set_logging_on, _("Enable logging."), &set_logging_cmdlist);
  add_cmd("off", class_support, set_logging_off, _("Disable logging."), &set_logging_cmdlist);
  // The default is copied to the heap because set_logging_on passes the old value to xfree.
  logging_filename = xstrdup("dorv.txt");
}
