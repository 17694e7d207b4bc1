// Types and conventions shared by every module of the debugger.
#pragma once

#include <csignal>

#include <libintl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Every user-visible text goes through the debugger's message catalogue.
#define _(String) dgettext("dorv", String)
#define N_(String) (String)

#define ATTRIBUTE_PRINTF(m, n) __attribute__((format(printf, m, n)))

// Target addresses are 32-bit; integer values and bounds are computed in 64 bits.
typedef uint32_t CORE_ADDR;
typedef int64_t LONGEST;
typedef uint64_t ULONGEST;

// The source languages, numbered as every module stores them (8 bits in a symbol).
enum language {
  language_unknown = 0,
  language_auto = 1,
  language_c = 2,
  language_cplus = 3,
  language_objc = 4,
  language_java = 5,
  language_fortran = 6,
  language_m2 = 7,
  language_asm = 8,
  language_pascal = 9,
  language_ada = 10,
  language_scm = 11,
  language_minimal = 12,
};

// Options of the command line that other modules read (set by start-up).
extern int batch_flag;
extern int batch_silent;
extern int inhibit_dorvinit;
extern int readnow_symbol_files;
extern int write_files;
extern int epoch_interface;
extern int xdb_commands;
extern int dbx_commands;
extern int return_child_result;
extern int return_child_result_value;
extern int display_time;
extern int display_space;
extern int use_windows;
extern int annotation_level;
extern int baud_rate;
extern int remote_timeout;
extern int info_verbose;
extern char* current_directory;
extern char* dorv_sysroot;
extern char* debug_file_directory;

// The quit machinery (the asynchronous signal side lives with the event loop).
extern volatile int quit_flag;
extern int immediate_quit;
// Set by the SIGTERM handler; the debugger ends at the next quit or termination check.
extern volatile sig_atomic_t terminate_requested;
void quit_check();
// Ends the debugger as quitting does when SIGTERM has come; for loops that wait outside
// the event loop (the native wait's sleep).
void terminate_check();
#define QUIT quit_check()

#define DORV_VERSION "0.1"
#define DORV_HOST_TRIPLET "i686-pc-linux-rez"
#define DORV_TARGET_TRIPLET "i686-pc-linux-rez"
