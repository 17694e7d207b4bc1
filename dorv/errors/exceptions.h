// Exceptions, catchers, cleanup chains and continuations.
//
// A failure anywhere in the debugger throws a dorv_exception (a C++ exception) to the
// innermost open catcher. Before the throw leaves, the cleanups registered inside that
// catcher's block run newest first; a catcher whose mask does not accept the reason
// closes and throws the same exception on, so the next block's cleanups run in turn.
#pragma once

#include "dorv/shell/defs.h"

enum return_reason : int {
  REASON_NONE = 0,
  REASON_ERROR = -1,
  REASON_QUIT = -2,
};

#define RETURN_MASK(reason) (1 << (int)(-(reason)))
enum return_mask : int {
  RETURN_MASK_QUIT = RETURN_MASK(REASON_QUIT),
  RETURN_MASK_ERROR = RETURN_MASK(REASON_ERROR),
  RETURN_MASK_ALL = RETURN_MASK_QUIT | RETURN_MASK_ERROR,
};
#define CATCH_MASK_ERROR RETURN_MASK_ERROR
#define CATCH_MASK_QUIT RETURN_MASK_QUIT
#define CATCH_MASK_ALL RETURN_MASK_ALL

enum errors : int {
  ERROR_NONE = 0,
  ERROR_GENERIC = 1,
  ERROR_NOT_FOUND = 2,
  ERROR_TLS_NO_LIBRARY_SUPPORT = 3,
  ERROR_TLS_LOAD_MODULE_NOT_FOUND = 4,
  ERROR_TLS_NOT_ALLOCATED_YET = 5,
  ERROR_TLS_GENERIC = 6,
  ERROR_XML_PARSE = 7,
};

// A thrown failure. The message belongs to this module and stays valid until the next
// throw that makes a new message.
struct dorv_exception {
  return_reason reason;
  errors error;
  const char* message;
};
typedef dorv_exception exception_t;

extern const dorv_exception exception_none;

struct ui_out;
struct ui_file;
struct zel;

[[noreturn]] void throw_exception(dorv_exception e);
[[noreturn]] void throw_error(errors kind, const char* fmt, ...) ATTRIBUTE_PRINTF(2, 3);
[[noreturn]] void throw_verror(errors kind, const char* fmt, va_list ap) ATTRIBUTE_PRINTF(2, 0);
[[noreturn]] void throw_vfatal(const char* fmt, va_list ap) ATTRIBUTE_PRINTF(1, 0);
[[noreturn]] void deprecated_throw_reason(int reason);

// Catching. Each opens one catcher, runs the body once and closes it.
typedef int(catch_exceptions_ftype)(ui_out* uiout, void* args);
typedef int(catch_errors_ftype)(void* args);
typedef void(catch_exception_ftype)(ui_out* uiout, void* args);
typedef void(catch_command_errors_ftype)(char* arg, int from_tty);

dorv_exception catch_exception(ui_out* uiout, catch_exception_ftype* func, void* args, int mask);
int catch_exceptions(ui_out* uiout, catch_exceptions_ftype* func, void* args, int mask);
int catch_exceptions_with_msg(ui_out* uiout, catch_exceptions_ftype* func, void* args,
                              char** message, int mask);
int catch_errors(catch_errors_ftype* func, void* args, const char* errstring, int mask);
int catch_command_errors(catch_command_errors_ftype* command, char* arg, int from_tty,
                         int mask);

// The C++ form used inside the debugger: runs body under a catcher with the mask and
// returns what was caught (reason 0 when the body returned). uiout is installed for the
// body when given.
template <typename Body>
dorv_exception try_catch(int mask, Body&& body, ui_out* new_uiout = nullptr);

void exception_print(ui_file* file, dorv_exception e);
void exception_fprintf(ui_file* file, dorv_exception e, const char* prefix, ...)
    ATTRIBUTE_PRINTF(3, 4);

// Cleanup chains. A mark is the head of the chain as it was before a registration.
typedef void(make_cleanup_ftype)(void*);
struct cleanup {
  cleanup* next;
  make_cleanup_ftype* function;
  void* arg;
};
#define ALL_CLEANUPS ((cleanup*)nullptr)

cleanup* make_cleanup(make_cleanup_ftype* function, void* arg);
cleanup* make_final_cleanup(make_cleanup_ftype* function, void* arg);
cleanup* make_exec_cleanup(make_cleanup_ftype* function, void* arg);
cleanup* make_exec_error_cleanup(make_cleanup_ftype* function, void* arg);
void do_cleanups(cleanup* mark);
void do_final_cleanups(cleanup* mark);
void do_exec_cleanups(cleanup* mark);
void do_exec_error_cleanups(cleanup* mark);
void discard_cleanups(cleanup* mark);
void discard_final_cleanups(cleanup* mark);
void discard_exec_error_cleanups(cleanup* mark);
cleanup* save_cleanups();
void restore_cleanups(cleanup* chain);
cleanup* save_final_cleanups();
void restore_final_cleanups(cleanup* chain);

cleanup* make_cleanup_freeargv(char** argv);
cleanup* make_cleanup_close(int fd);
cleanup* make_cleanup_zel_close(zel* file);
cleanup* make_cleanup_ui_file_delete(ui_file* file);
void free_current_contents(void* ptr);
void null_cleanup(void* arg);

// Continuations: work left for the completion of an asynchronous execution command.
typedef void(continuation_ftype)(void* arg);
struct continuation {
  continuation_ftype* function;
  void* arg;
  continuation* next;
};
void add_continuation(continuation_ftype* function, void* arg);
void add_intermediate_continuation(continuation_ftype* function, void* arg);
void do_all_continuations();
void do_all_intermediate_continuations();
void discard_all_continuations();
void discard_all_intermediate_continuations();

// Whether the target can run asynchronously / is running synchronously; owned by the
// event-loop side, read when a throw decides which execution cleanups to run.
extern int sync_execution;

// ---------------------------------------------------------------------------------------
// Implementation of try_catch (the catcher stack is shared with the C-style catchers).
namespace ixo::dorv {
struct Catcher {
  ui_out* saved_uiout;
  cleanup* saved_chain;
  int mask;
  Catcher* prev;
};
void open_catcher(Catcher* c, int mask, ui_out* new_uiout);
void close_catcher(Catcher* c);
// Called by a catcher that does not accept e: throws it on to the next catcher.
[[noreturn]] void rethrow_exception(dorv_exception e);
}  // namespace ixo::dorv

template <typename Body>
dorv_exception try_catch(int mask, Body&& body, ui_out* new_uiout) {
  ixo::dorv::Catcher c;
  ixo::dorv::open_catcher(&c, mask, new_uiout);
  try {
    body();
  } catch (const dorv_exception& e) {
    ixo::dorv::close_catcher(&c);
    if (mask & RETURN_MASK(e.reason)) return e;
    ixo::dorv::rethrow_exception(e);
  }
  ixo::dorv::close_catcher(&c);
  return exception_none;
}
