// The target stack: the registry of target kinds, pushing and popping by stratum, the
// flattening into current_target with its defaults, and the dummy target at the bottom.
#include "dorv/target/target.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/output/pager.h"
#include "dorv/target/dcache.h"
#include "dorv/shell/top.h"
#include "dorv/target/memattr.h"
#include "dorv/target/memory.h"
#include "dorv/target/target_debug.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Keeps the targets in a linked stack ordered by stratum, highest first, and flattens it into
// current_target, through which the simple wrappers dispatch. Pushing, popping or marking a target
// edits the stack and then calls update_current_target, which rebuilds the flattened copy from
// scratch; code that changes a stacked target's fields directly must see to that itself. A few
// operations bypass the copy and walk the beneath links until some target supplies them. Apart
// from the stack, a registry lists the known target kinds; it serves the choice of a default run
// or core target and the upkeep of section tables.
target_ops current_target;
target_ops* target_stack;
target_ops dummy_target;
// Null until initialize_targets runs, whereas the stack is already usable once this file's static
// initializers have run.
dcache_struct* target_dcache;
int targetdebug;
int target_executing;
int attach_flag;
int job_control;

namespace {

// A function-local static is built on the first call, so add_target works even from another file's
// static initializer, whatever order the files are initialized in.
std::vector<target_ops*>& target_structs() {
  static std::vector<target_ops*> registry;
  return registry;
}

// The small functions from here on fill operations that no stacked target supplies. Their
// signatures must match the target_ops fields they are assigned to in update_current_target, which
// is why several with the same body exist side by side.
[[noreturn]] void tcomplain_open(char*, int) { tcomplain(); }
void ignore_args_tty(char*, int) {}
void ignore_int(int) {}
void ignore_ptid(ptid_t) {}
[[noreturn]] void noprocess_resume(ptid_t, int, target_signal) { noprocess(); }
[[noreturn]] ptid_t noprocess_wait(ptid_t, target_waitstatus*) { noprocess(); }
void ignore_regs(regcache*, int) {}
[[noreturn]] void noprocess_regs(regcache*, int) { noprocess(); }
[[noreturn]] void noprocess_prepare(regcache*) { noprocess(); }
// Reports that nothing was transferred and leaves the reason in errno, so a caller has to look
// there to tell why it got 0.
int nomemory(CORE_ADDR, unsigned char*, int, int, mem_attrib*, target_ops*) {
  errno = EIO;
  return 0;
}
void ignore_target(target_ops*) {}
int zero_three_ints(int, int, int) { return 0; }
int minus_one_bp(bp_target_info*) { return -1; }
int minus_one_watch(CORE_ADDR, int, int) { return -1; }
int zero_data_address(target_ops*, CORE_ADDR*) { return 0; }
int default_region_ok_for_hw_watchpoint(CORE_ADDR, int len) {
  // The byte length of the data-pointer type on this 32-bit target.
  return len <= 4;
}
void default_terminal_info(char*, int) { printf_unfiltered(_("No saved terminal information.\n")); }
int nosymbol(char*, CORE_ADDR*) { return 1; }
[[noreturn]] void tcomplain_pid(int) { tcomplain(); }
[[noreturn]] int tcomplain_pid_int(int) { tcomplain(); }
int zero_has_exited(int, int, int*) { return 0; }
int zero_ptid(ptid_t) { return 0; }
char* zero_extra_info(thread_info*) { return nullptr; }
[[noreturn]] void tcomplain_rcmd(char*, ui_file*) { tcomplain(); }
char* zero_exec_file(int) { return nullptr; }
[[noreturn]] void tcomplain_async(async_callback_ftype*, void*) { tcomplain(); }
[[noreturn]] void noprocess_noargs() { noprocess(); }

// Returns only when a running program was killed with the user's consent. With nothing running it
// ends in tcomplain, and a refused or ineffective kill raises an error, so the two callers below
// go on to attach or create only after a successful kill.
void kill_or_be_killed(int) {
  if (target_has_execution()) {
    printf_unfiltered(_("You are already running a program:\n"));
    target_files_info();
    if (query(_("Kill it? "))) {
      target_kill();
      // target_kill returns nothing, so success is judged by whether the flattened target still
      // has execution.
      if (target_has_execution()) error(_("Killing the program did not help."));
      return;
    }
    error(_("Program not killed."));
  }
  tcomplain();
}

void maybe_kill_then_attach(char* args, int from_tty) {
  kill_or_be_killed(from_tty);
  target_attach(args, from_tty);
}

// The argument of kill_or_be_killed is ignored, so passing 0 instead of from_tty does not suppress
// its question.
void maybe_kill_then_create_inferior(char* exec_file, char* args, char** env, int from_tty) {
  kill_or_be_killed(0);
  target_create_inferior(exec_file, args, env, from_tty);
}

[[noreturn]] int dummy_find_memory_regions(find_memory_region_ftype*, void*) { error(_("No target.")); }
[[noreturn]] char* dummy_make_corefile_notes(zel*, int*) { error(_("No target.")); }

}  // namespace

// tcomplain_rcmd is local to this file. Handing out its address lets other code compare it with
// current_target.to_rcmd and see whether a target supplies the operation.
void (*default_rcmd_operation())(char*, ui_file*) { return tcomplain_rcmd; }

void target_ignore() {}
void noprocess() { error(_("You can't do that without a process to debug.")); }
// The name is the flattened one, from the highest target that has a short name; it is "None" when
// only the dummy target is stacked.
void tcomplain() {
  error(_("You can't do that when your target is `%s'"), current_target.to_shortname);
}
int return_zero() { return 0; }
int return_one() { return 1; }
int return_minus_one() { return -1; }

void update_current_target() {
  // Needed because the merge below fills only empty fields: without the wipe, values from targets
  // that have left the stack would survive.
  std::memset(&current_target, 0, sizeof current_target);
  // Every inherited field takes the value of the highest target that supplies it.
  for (target_ops* t = target_stack; t != nullptr; t = t->beneath) {
// A field counts as supplied when it is nonzero, flags and pointers alike. A 0 higher up therefore
// cannot hide a nonzero value below: with to_has_memory 0 in the top target and 1 in the next, the
// flattened value is 1. Operations absent from this list, such as to_disconnect and
// to_follow_fork, are found by walking the stack instead.
#define INHERIT(FIELD) \
  if (!current_target.FIELD) current_target.FIELD = t->FIELD;
    INHERIT(to_shortname);
    INHERIT(to_longname);
    INHERIT(to_doc);
    INHERIT(to_open);
    INHERIT(to_close);
    INHERIT(to_attach);
    INHERIT(to_post_attach);
    INHERIT(to_detach);
    INHERIT(to_resume);
    INHERIT(to_wait);
    INHERIT(to_fetch_registers);
    INHERIT(to_store_registers);
    INHERIT(to_prepare_to_store);
    INHERIT(deprecated_xfer_memory);
    INHERIT(to_files_info);
    INHERIT(to_insert_breakpoint);
    INHERIT(to_remove_breakpoint);
    INHERIT(to_can_use_hw_breakpoint);
    INHERIT(to_insert_hw_breakpoint);
    INHERIT(to_remove_hw_breakpoint);
    INHERIT(to_insert_watchpoint);
    INHERIT(to_remove_watchpoint);
    INHERIT(to_stopped_data_address);
    INHERIT(to_stopped_by_watchpoint);
    INHERIT(to_have_steppable_watchpoint);
    INHERIT(to_have_continuable_watchpoint);
    INHERIT(to_region_ok_for_hw_watchpoint);
    INHERIT(to_terminal_init);
    INHERIT(to_terminal_inferior);
    INHERIT(to_terminal_ours_for_output);
    INHERIT(to_terminal_ours);
    INHERIT(to_terminal_save_ours);
    INHERIT(to_terminal_info);
    INHERIT(to_kill);
    INHERIT(to_load);
    INHERIT(to_lookup_symbol);
    INHERIT(to_create_inferior);
    INHERIT(to_post_startup_inferior);
    INHERIT(to_acknowledge_created_inferior);
    INHERIT(to_insert_fork_catchpoint);
    INHERIT(to_remove_fork_catchpoint);
    INHERIT(to_insert_vfork_catchpoint);
    INHERIT(to_remove_vfork_catchpoint);
    INHERIT(to_insert_exec_catchpoint);
    INHERIT(to_remove_exec_catchpoint);
    INHERIT(to_reported_exec_events_per_exec_call);
    INHERIT(to_has_exited);
    INHERIT(to_mourn_inferior);
    INHERIT(to_can_run);
    INHERIT(to_notice_signals);
    INHERIT(to_thread_alive);
    INHERIT(to_find_new_threads);
    INHERIT(to_pid_to_str);
    INHERIT(to_extra_thread_info);
    INHERIT(to_stop);
    INHERIT(to_rcmd);
    INHERIT(to_pid_to_exec_file);
    INHERIT(to_log_command);
    INHERIT(to_stratum);
    INHERIT(to_has_all_memory);
    INHERIT(to_has_memory);
    INHERIT(to_has_stack);
    INHERIT(to_has_registers);
    INHERIT(to_has_execution);
    INHERIT(to_has_thread_control);
    // The two ends of the table are inherited separately, so a target must set both or neither;
    // otherwise the range could start in one target's table and end in another's.
    INHERIT(to_sections);
    INHERIT(to_sections_end);
    INHERIT(to_can_async_p);
    INHERIT(to_is_async_p);
    INHERIT(to_async);
    INHERIT(to_async_mask_value);
    INHERIT(to_find_memory_regions);
    INHERIT(to_make_corefile_notes);
    INHERIT(to_get_thread_local_address);
    INHERIT(to_magic);
#undef INHERIT
  }

// Applied after the whole stack has been merged, so a default fills only what no target supplied.
// Fields without a default can stay null, and their users must test them, as target_log_command
// does.
#define DEFAULT(FIELD, VALUE) \
  if (!current_target.FIELD) current_target.FIELD = VALUE;
  DEFAULT(to_open, tcomplain_open);
  DEFAULT(to_close, ignore_int);
  DEFAULT(to_attach, maybe_kill_then_attach);
  DEFAULT(to_post_attach, ignore_int);
  DEFAULT(to_detach, ignore_args_tty);
  DEFAULT(to_resume, noprocess_resume);
  DEFAULT(to_wait, noprocess_wait);
  DEFAULT(to_fetch_registers, ignore_regs);
  DEFAULT(to_store_registers, noprocess_regs);
  DEFAULT(to_prepare_to_store, noprocess_prepare);
  DEFAULT(deprecated_xfer_memory, nomemory);
  DEFAULT(to_files_info, ignore_target);
  DEFAULT(to_insert_breakpoint, memory_insert_breakpoint);
  DEFAULT(to_remove_breakpoint, memory_remove_breakpoint);
  DEFAULT(to_can_use_hw_breakpoint, zero_three_ints);
  DEFAULT(to_insert_hw_breakpoint, minus_one_bp);
  DEFAULT(to_remove_hw_breakpoint, minus_one_bp);
  DEFAULT(to_insert_watchpoint, minus_one_watch);
  DEFAULT(to_remove_watchpoint, minus_one_watch);
  DEFAULT(to_stopped_by_watchpoint, return_zero);
  DEFAULT(to_stopped_data_address, zero_data_address);
  DEFAULT(to_region_ok_for_hw_watchpoint, default_region_ok_for_hw_watchpoint);
  DEFAULT(to_terminal_init, target_ignore);
  DEFAULT(to_terminal_inferior, target_ignore);
  DEFAULT(to_terminal_ours_for_output, target_ignore);
  DEFAULT(to_terminal_ours, target_ignore);
  DEFAULT(to_terminal_save_ours, target_ignore);
  DEFAULT(to_terminal_info, default_terminal_info);
  DEFAULT(to_kill, noprocess_noargs);
  DEFAULT(to_load, tcomplain_open);
  DEFAULT(to_lookup_symbol, nosymbol);
  DEFAULT(to_create_inferior, maybe_kill_then_create_inferior);
  DEFAULT(to_post_startup_inferior, ignore_ptid);
  DEFAULT(to_acknowledge_created_inferior, ignore_int);
  DEFAULT(to_insert_fork_catchpoint, tcomplain_pid);
  DEFAULT(to_remove_fork_catchpoint, tcomplain_pid_int);
  DEFAULT(to_insert_vfork_catchpoint, tcomplain_pid);
  DEFAULT(to_remove_vfork_catchpoint, tcomplain_pid_int);
  DEFAULT(to_insert_exec_catchpoint, tcomplain_pid);
  DEFAULT(to_remove_exec_catchpoint, tcomplain_pid_int);
  DEFAULT(to_reported_exec_events_per_exec_call, return_one);
  DEFAULT(to_has_exited, zero_has_exited);
  DEFAULT(to_mourn_inferior, noprocess_noargs);
  DEFAULT(to_can_run, return_zero);
  DEFAULT(to_notice_signals, ignore_ptid);
  DEFAULT(to_thread_alive, zero_ptid);
  DEFAULT(to_find_new_threads, target_ignore);
  DEFAULT(to_extra_thread_info, zero_extra_info);
  DEFAULT(to_stop, target_ignore);
  DEFAULT(to_rcmd, tcomplain_rcmd);
  DEFAULT(to_pid_to_exec_file, zero_exec_file);
  DEFAULT(to_can_async_p, return_zero);
  DEFAULT(to_is_async_p, return_zero);
  DEFAULT(to_async, tcomplain_async);
#undef DEFAULT

  // Assigned outright, not inherited, so that transfers on the flattened target go through
  // current_xfer_partial whatever the stacked targets define.
  current_target.to_xfer_partial = current_xfer_partial;
  // With no description operation of its own, the flattened copy is passed over by
  // target_read_description, which then continues through beneath to the real top of the stack.
  current_target.to_read_description = nullptr;
  current_target.beneath = target_stack;
  // The wipe at the start also removed any debug setup in current_target, so it is redone on every
  // rebuild, once the table is complete.
  if (targetdebug) setup_target_debug();
}

void add_target(target_ops* t) {
  // Filled in before registration, so the registered kinds have a transfer function from the
  // moment they are added. The dummy target is not registered and sets its own.
  if (t->to_xfer_partial == nullptr) t->to_xfer_partial = default_xfer_partial;
  auto& registry = target_structs();
  if (registry.empty()) registry.reserve(10);
  registry.push_back(t);
  add_target_subcommand(t);
}

// At most one of the two operations runs. to_xclose takes precedence and also receives the target
// itself; a target with neither is closed without any action.
void target_close(target_ops* targ, int quitting) {
  if (targ->to_xclose != nullptr)
    targ->to_xclose(targ, quitting);
  else if (targ->to_close != nullptr)
    targ->to_close(quitting);
}

// Returns 0 when t ends up on top and 1 when a higher stratum still covers it. For example, with
// strata 3, 1 and 0 stacked and t of stratum 1, the walk passes 3, removes and closes the old 1,
// links t between 3 and 0, and returns 1.
int push_target(target_ops* t) {
  if (t->to_magic != OPS_MAGIC) {
    fprintf_unfiltered(dorv_stderr, "Magic number of %s target struct wrong\n", t->to_shortname);
    internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
  }
  // Below every target of a higher stratum; replacing one of the same stratum.
  target_ops** cur = &target_stack;
  while (*cur != nullptr && t->to_stratum < (*cur)->to_stratum) cur = &(*cur)->beneath;
  // cur is the address of the link to change, so the head of the stack needs no special case. Here
  // the old target is unlinked before it is closed, the reverse of unpush_target. Pushing a target
  // that is already in this position closes it and links it in again.
  while (*cur != nullptr && (*cur)->to_stratum == t->to_stratum) {
    target_ops* old = *cur;
    *cur = old->beneath;
    old->beneath = nullptr;
    target_close(old, 0);
  }
  t->beneath = *cur;
  *cur = t;
  update_current_target();
  return t != target_stack;
}

int unpush_target(target_ops* t) {
  target_ops** cur = &target_stack;
  while (*cur != nullptr && *cur != t) cur = &(*cur)->beneath;
  // A target that is not on the stack is neither closed nor unlinked, and current_target is left
  // as it was.
  if (*cur == nullptr) return 0;
  // Closed first, then unlinked: a close may still look at the stack.
  target_close(t, 0);
  *cur = t->beneath;
  t->beneath = nullptr;
  update_current_target();
  return 1;
}

void pop_target() {
  target_close(&current_target, 0);
  if (unpush_target(target_stack) == 1) return;
  // Reached only when the stack is empty, since unpush_target finds the head of a nonempty stack
  // at once.
  fprintf_unfiltered(dorv_stderr, "pop_target couldn't find target %s\n", current_target.to_shortname);
  internal_error(__FILE__, __LINE__, _("failed internal consistency check"));
}

void target_close_all(int quitting) {
  while (target_stack != nullptr && target_stack->to_stratum > dummy_stratum) {
    target_ops* t = target_stack;
    // Each target is off the stack before its close operation runs, but the rebuild waits until
    // the loop is over, so a close operation may still see the old flattened values. The loop
    // stops at the dummy target, which stays.
    target_stack = t->beneath;
    t->beneath = nullptr;
    target_close(t, quitting);
  }
  update_current_target();
}

namespace {
void mark_target(target_ops* t, int running) {
  target_ops* cur = target_stack;
  while (cur != nullptr && cur != t) cur = cur->beneath;
  // The walk only checks membership: flags set in a target outside the stack would not reach
  // current_target.
  if (cur == nullptr)
    internal_error(__FILE__, __LINE__, _("Attempted to mark unpushed target \"%s\" as running"), t->to_shortname);
  // The flags are set in the target itself and reach current_target through the rebuild. When they
  // are cleared, nonzero flags of lower targets show through again: if a target beneath has
  // to_has_memory 1, the flattened flag stays 1.
  t->to_has_execution = running;
  t->to_has_all_memory = running;
  t->to_has_memory = running;
  t->to_has_stack = running;
  t->to_has_registers = running;
  update_current_target();
}
}  // namespace

void target_mark_running(target_ops* t) { mark_target(t, 1); }
void target_mark_exited(target_ops* t) { mark_target(t, 0); }

target_ops* find_target_beneath(target_ops* t) { return t->beneath; }

// Regions recorded for the previous program need not hold for the next one.
void target_pre_inferior(int) { invalidate_target_mem_regions(); }

void target_preopen(int from_tty) {
  dont_repeat();
  // Without from_tty the program is killed with no question asked. With it, a refusal raises an
  // error, so the caller proceeds only when the old program has been dealt with.
  if (target_has_execution()) {
    if (!from_tty || query(_("A program is being debugged already.  Kill it? ")))
      target_kill();
    else
      error(_("Program not killed."));
    // A process that is still there after the kill is taken off the stack.
    if (target_has_execution()) pop_target();
  }
  target_pre_inferior(from_tty);
}

void target_detach(char* args, int from_tty) { current_target.to_detach(args, from_tty); }

void target_disconnect(char* args, int from_tty) {
  // to_disconnect takes the target it acts on as its first argument, so the first target that has
  // the operation is sought and handed itself, not the flattened copy.
  for (target_ops* t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_disconnect != nullptr) {
      if (targetdebug)
        fprintf_unfiltered(dorv_stdlog, "target_disconnect (%s, %d)\n", args != nullptr ? args : "(null)",
                           from_tty);
      t->to_disconnect(t, args, from_tty);
      return;
    }
  tcomplain();
}

int target_follow_fork(int follow_child) {
  for (target_ops* t = current_target.beneath; t != nullptr; t = t->beneath)
    if (t->to_follow_fork != nullptr) {
      int retval = t->to_follow_fork(t, follow_child);
      if (targetdebug) fprintf_unfiltered(dorv_stdlog, "target_follow_fork (%d) = %d\n", follow_child, retval);
      return retval;
    }
  // No default exists for this operation. Unlike a missing disconnect, which is a complaint to the
  // user, a stack without it counts as an internal error.
  internal_error(__FILE__, __LINE__, _("could not find a target to follow fork"));
}

const target_desc* target_read_description(target_ops* target) {
  for (target_ops* t = target; t != nullptr; t = t->beneath)
    if (t->to_read_description != nullptr) {
      const target_desc* tdesc = t->to_read_description(t);
      // A null answer passes the question to the next target down, so a target may have the
      // operation and still leave the description to one beneath it.
      if (tdesc != nullptr) return tdesc;
    }
  return nullptr;
}

// The previous mask is returned so that the caller can put it back with a second call.
int target_async_mask(int mask) {
  int saved = current_target.to_async_mask_value;
  current_target.to_async_mask_value = mask;
  return saved;
}

// Searches the registered kinds, not the stack, so it can choose a target that has not been
// pushed. The choice must be unique: with two candidates count is 2 and the result is null, just
// as with none.
target_ops* find_run_target() {
  target_ops* runable = nullptr;
  int count = 0;
  for (target_ops* t : target_structs())
    if (t->to_can_run != nullptr && target_can_run(t)) {
      runable = t;
      ++count;
    }
  return count == 1 ? runable : nullptr;
}

target_ops* find_default_run_target(const char* do_mesg) {
  target_ops* runable = find_run_target();
  // Raising the error here lets the two functions below use the result without a null test.
  if (runable == nullptr) error(_("Don't know how to %s.  Try \"help target\"."), do_mesg);
  return runable;
}

void find_default_attach(char* args, int from_tty) {
  find_default_run_target("attach")->to_attach(args, from_tty);
}

void find_default_create_inferior(char* exec_file, char* allargs, char** env, int from_tty) {
  find_default_run_target("run")->to_create_inferior(exec_file, allargs, env, from_tty);
}

// As in find_run_target, the answer is null unless exactly one registered kind qualifies; here
// only the stratum decides.
target_ops* find_core_target() {
  target_ops* runable = nullptr;
  int count = 0;
  for (target_ops* t : target_structs())
    if (t->to_stratum == core_stratum) {
      runable = t;
      ++count;
    }
  return count == 1 ? runable : nullptr;
}

// Returns the old count, which is the index of the first added entry: growing 3 entries by 2 gives
// a table of 5 and returns 3, and the caller fills entries 3 and 4, whose contents are undefined
// until then. When shrinking, the caller must first have moved the entries to keep to the front,
// as remove_target_sections does.
int target_resize_to_sections(target_ops* target, int num_added) {
  section_table* old_value = target->to_sections;
  int old_count = static_cast<int>(target->to_sections_end - target->to_sections);
  int new_count = old_count + num_added;
  if (new_count < 0) new_count = 0;
  // Room for at least one entry is requested even when the table becomes empty, so the allocator
  // is not asked for 0 bytes.
  auto* table = static_cast<section_table*>(
      old_value != nullptr ? xrealloc(old_value, sizeof(section_table) * (new_count > 0 ? new_count : 1))
                           : xmalloc(sizeof(section_table) * (new_count > 0 ? new_count : 1)));
  target->to_sections = table;
  target->to_sections_end = table + new_count;
  // Every kind and the flattened copy that shared the old table follow it.
  if (old_value != nullptr) {
    // The reallocation may have moved the block, which would leave other holders of the old
    // pointer dangling. old_value serves only for comparison from here on and must not be read
    // through.
    for (target_ops* t : target_structs())
      if (t->to_sections == old_value) {
        t->to_sections = target->to_sections;
        t->to_sections_end = target->to_sections_end;
      }
    if (current_target.to_sections == old_value) {
      current_target.to_sections = target->to_sections;
      current_target.to_sections_end = target->to_sections_end;
    }
  }
  return old_count;
}

void remove_target_sections(zel* file) {
  for (target_ops* t : target_structs()) {
    section_table* dest = t->to_sections;
    // Compacts the table in place: kept entries slide down to dest in their old order. With 5
    // entries of which 2 belong to file, dest stops at index 3, removed is 2, and the resize
    // leaves 3.
    for (section_table* src = t->to_sections; src < t->to_sections_end; ++src)
      if (src->zel != file) *dest++ = *src;
    int removed = static_cast<int>(t->to_sections_end - dest);
    // For kinds that share one table, this call also updates the others, so their own turn finds
    // nothing left to remove.
    if (removed > 0) target_resize_to_sections(t, -removed);
  }
}

section_table* target_section_by_addr(target_ops* target, CORE_ADDR addr) {
  // The end address is exclusive: a section from 0x1000 to 0x2000 matches 0x1fff but not 0x2000.
  // Where ranges overlap, the first entry in the table wins.
  for (section_table* s = target->to_sections; s < target->to_sections_end; ++s)
    if (s->addr <= addr && addr < s->endaddr) return s;
  return nullptr;
}

void store_waitstatus(target_waitstatus* ourstatus, int hoststatus) {
  // Decodes the host's wait status by its low byte. 0x0300 has its low seven bits clear and gives
  // exit code 3; 0x057f has low byte 0x7f and gives a stop by host signal 5; 0x8b matches neither
  // test and gives termination by host signal 11, the 0x80 bit being masked off.
  if ((hoststatus & 0x7f) == 0) {
    ourstatus->kind = TARGET_WAITKIND_EXITED;
    ourstatus->value.integer = (hoststatus >> 8) & 0xff;
  } else if ((hoststatus & 0xff) == 0x7f) {
    ourstatus->kind = TARGET_WAITKIND_STOPPED;
    ourstatus->value.sig = target_signal_from_host((hoststatus >> 8) & 0xff);
  } else {
    ourstatus->kind = TARGET_WAITKIND_SIGNALLED;
    ourstatus->value.sig = target_signal_from_host(hoststatus & 0x7f);
  }
}

// The buffer is static, so the text lasts only until the next call; a caller that needs two names
// at once must copy the first.
char* normal_pid_to_str(ptid_t ptid) {
  static char buf[32];
  xsnprintf(buf, sizeof buf, "process %d", ptid_get_pid(ptid));
  return buf;
}

// The foundations' calls into the stack.
void target_terminal_inferior() { current_target.to_terminal_inferior(); }
void target_terminal_ours_for_output() { current_target.to_terminal_ours_for_output(); }
void target_terminal_ours() { current_target.to_terminal_ours(); }
int target_has_terminal_switch() { return target_has_execution(); }
int target_can_async_p() { return current_target.to_can_async_p(); }
void target_async_off() {
  // The default to_async raises an error, so the request is made only of a target that reports it
  // can run asynchronously.
  if (target_can_async_p()) target_async(nullptr, nullptr);
}
int target_has_execution() { return current_target.to_has_execution; }
int target_has_stack() { return current_target.to_has_stack; }
void target_fetch_registers(regcache* regcache, int regno) { current_target.to_fetch_registers(regcache, regno); }
void target_store_registers(regcache* regcache, int regno) { current_target.to_store_registers(regcache, regno); }
void target_prepare_to_store(regcache* regcache) { current_target.to_prepare_to_store(regcache); }
int target_insert_breakpoint(bp_target_info* bp_tgt) { return current_target.to_insert_breakpoint(bp_tgt); }
int target_remove_breakpoint(bp_target_info* bp_tgt) { return current_target.to_remove_breakpoint(bp_tgt); }
int target_has_registers() { return current_target.to_has_registers; }
int target_has_memory() { return current_target.to_has_memory; }
void target_kill() { current_target.to_kill(); }
void target_log_command(const char* line) {
  if (current_target.to_log_command != nullptr) current_target.to_log_command(line);
}


namespace {
// Being lowest, the dummy target yields to the others but comes before the defaults of
// update_current_target. With nothing else supplying them, attach and create-inferior thus reach
// find_default_attach and find_default_create_inferior, which look for a registered kind able to
// run.
void init_dummy_target() {
  dummy_target.to_shortname = "None";
  dummy_target.to_longname = "None";
  dummy_target.to_doc = "";
  dummy_target.to_attach = find_default_attach;
  dummy_target.to_create_inferior = find_default_create_inferior;
  dummy_target.to_pid_to_str = normal_pid_to_str;
  dummy_target.to_stratum = dummy_stratum;
  dummy_target.to_find_memory_regions = dummy_find_memory_regions;
  dummy_target.to_make_corefile_notes = dummy_make_corefile_notes;
  dummy_target.to_xfer_partial = default_xfer_partial;
  // push_target refuses a target without this value, so it must be set before the dummy target is
  // pushed.
  dummy_target.to_magic = OPS_MAGIC;
}
}  // namespace

namespace {
// The stack holds the dummy target from the start, so that the foundations may call
// through current_target before (or without) the start-up of the target module.
void push_dummy_target() {
  // A static pointer is null before any dynamic initializer runs, so this test is valid even
  // during static initialization. It also makes a repeated call do nothing.
  if (target_stack != nullptr) return;
  init_dummy_target();
  push_target(&dummy_target);
}
// Exists for the side effect of its initializer; the comma expression merely supplies a value to
// store.
const bool dummy_pushed_at_start = (push_dummy_target(), true);
}  // namespace

void initialize_targets() {
  // The system has job control when the debugger runs in a process group of its own
  // terminal; the inferior's terminal module refines this.
  job_control = 1;
  // Has an effect only if the stack is still empty, since the static initializer above makes the
  // same call.
  push_dummy_target();
  target_dcache = dcache_init();
  initialize_target_commands();
}
