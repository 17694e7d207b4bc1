// Setting watchpoints (watch, rwatch, awatch), deciding between debug registers and
// single-stepping, recomputing the watched spans, and checking a watchpoint's value at a
// stop.
#include "dorv/breakpoint/watchpoint.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/output/annotate.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/infrun/thread.h"
#include "dorv/output/pager.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/shell/completer.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "dorv/mi/mi_parse.h"

// Turns a watched expression into a breakpoint that carries its parsed form, its text, its last
// seen value and the frame and thread it belongs to. The three commands share one routine, which
// uses the chain of values behind the result to choose between hardware and stepping.
// update_watchpoint later rebuilds the locations from a fresh evaluation; at a stop,
// watchpoints_triggered marks which hardware ones were hit and watchpoint_check compares old and
// new values. Values that outlive a command are released from the value pool, so their owner here
// must free them.
int can_use_hw_watchpoints = 1;

namespace {

// Whose watchpoint hardware a watchpoint would use: the running target's, or before
// there is one, that of the target `run` would start.
target_ops* watching_target() {
  if (target_has_execution()) return &current_target;
  target_ops* runable = find_run_target();
  return runable != nullptr ? runable : &current_target;
}


// The values an evaluation computed: the result first, then the others down to MARK.
std::vector<value*> value_chain(value* result, value* mark) {
  std::vector<value*> chain = {result};
  // value_mark gives the newest value and value_next leads to older ones, so the walk ends at what
  // existed before the evaluation. The result is skipped because it already stands first, where
  // callers look for it.
  for (value* v = value_mark(); v != nullptr && v != mark; v = value_next(v))
    if (v != result) chain.push_back(v);
  return chain;
}

// A memory value whose bytes a watch covers: the result itself, or a value on the way
// that is not a structure or an array (those are watched through their parts).
bool watched_memory_value(value* v, value* result) {
  if (VALUE_LVAL(v) != lval_memory || value_lazy(v)) return false;
  if (v == result) return true;
  int code = TYPE_CODE(check_typedef(value_type(v)));
  return code != TYPE_CODE_STRUCT && code != TYPE_CODE_ARRAY;
}

// The offset matters for a part of a larger value: a field at offset 8 of a structure at 0x1000 is
// watched at 0x1008.
CORE_ADDR span_address(value* v) { return VALUE_ADDRESS(v) + static_cast<CORE_ADDR>(value_offset(v)); }
int span_length(value* v) { return TYPE_LENGTH(check_typedef(value_type(v))); }

int watch_type_of(bptype type) {
  switch (type) {
    case bp_read_watchpoint: return hw_read;
    case bp_access_watchpoint: return hw_access;
    default: return hw_write;
  }
}

// A value the user saw, kept out of the command's value pool with its bytes fetched.
value* evaluate_kept(expression* exp, value* mark, std::vector<value*>* chain) {
  value* v = evaluate_expression(exp);
  // Fetching now fixes the bytes at this moment. A value left lazy would read memory at the later
  // comparison and so miss the change.
  if (value_lazy(v)) value_fetch_lazy(v);
  // The chain has to be collected before the release, while the value list is still as the
  // evaluation left it. Its other members stay in the pool and die with value_free_to_mark.
  if (chain != nullptr) *chain = value_chain(v, mark);
  release_value(v);
  return v;
}

// Taking the pointer by reference lets it be cleared, so a second call on the same variable does
// nothing.
void free_kept(value*& v) {
  if (v != nullptr) value_free(v);
  v = nullptr;
}

// Arrays and structures compare by their bytes: the language's equality would compare
// an array's address.
bool same_value(value* a, value* b) {
  type* ta = check_typedef(value_type(a));
  type* tb = check_typedef(value_type(b));
  int code = TYPE_CODE(ta);
  if ((code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION) && TYPE_CODE(tb) == code)
    return TYPE_LENGTH(ta) == TYPE_LENGTH(tb) && std::memcmp(value_contents(a), value_contents(b), TYPE_LENGTH(ta)) == 0;
  return value_equal(a, b) != 0;
}

// The innermost frame whose code lies in BLOCK.
frame_info* innermost_frame_of_block(const block* block) {
  if (!target_has_stack()) return nullptr;
  // The walk starts at the newest frame, so in a recursive function the latest activation is
  // chosen. Frames without a block are passed over, and the block's end address is exclusive.
  for (frame_info* frame = get_current_frame(); frame != nullptr; frame = get_prev_frame(frame)) {
    CORE_ADDR pc;
    if (get_frame_block(frame, &pc) == nullptr) continue;
    if (pc >= block->startaddr && pc < block->endaddr) return frame;
  }
  return nullptr;
}

frame_info* frame_if_any(frame_id id) { return target_has_stack() ? frame_find_by_id(id) : nullptr; }

frame_id selected_frame_id() {
  frame_info* fr = target_has_stack() ? deprecated_safe_get_selected_frame() : nullptr;
  return fr != nullptr ? get_frame_id(fr) : null_frame_id;
}

// Frames are remembered by id and looked up again, since a frame_info pointer does not survive a
// rebuild of the frame cache. If the frame is gone, the selection stays as it is.
void reselect(frame_id id) {
  frame_info* fr = frame_if_any(id);
  if (fr != nullptr) select_frame(fr);
}

// The watchpoint and its scope breakpoint go at the next stop.
void end_at_next_stop(breakpoint* b) {
  b->disposition = disp_del_at_next_stop;
  if (b->related != nullptr) b->related->disposition = disp_del_at_next_stop;
}

void drop_locations(breakpoint* b) {
  for (bp_location* loc = b->loc; loc != nullptr;) {
    // The successor is read first because loc is freed below. A planted location is taken out of
    // the target before its record disappears.
    bp_location* next = loc->next;
    if (loc->inserted) remove_breakpoint(loc, 1);
    unlink_bp_location(loc);
    free_bp_location(loc);
    loc = next;
  }
  b->loc = nullptr;
}

bp_location* append_location(breakpoint* b, bptype kind) {
  bp_location* loc = allocate_bp_location(b, kind);
  // Appending at the tail keeps the order of the calls, so the first location stays first;
  // update_watchpoint stores the condition there.
  bp_location** tail = &b->loc;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = loc;
  return loc;
}

// Accepts abbreviations: "thr" matches "thread", while an empty word or one longer than the full
// word does not.
bool is_word_prefix(const std::string& word, const char* full) {
  return !word.empty() && word.size() <= std::strlen(full) && std::strncmp(word.c_str(), full, word.size()) == 0;
}

// "... thread N" at the end of the text: the thread number, the text cut before it.
int take_thread_words(std::string* text) {
  const char* blanks = " \t";
  size_t end = text->find_last_not_of(blanks);
  if (end == std::string::npos) return -1;
  size_t id_start = text->find_last_of(blanks, end);
  if (id_start == std::string::npos) return -1;
  id_start++;
  size_t word_end = text->find_last_not_of(blanks, id_start - 1);
  if (word_end == std::string::npos) return -1;
  size_t word_start = text->find_last_of(blanks, word_end);
  word_start = word_start == std::string::npos ? 0 : word_start + 1;
  if (!is_word_prefix(text->substr(word_start, word_end + 1 - word_start), "thread")) return -1;

  std::string id = text->substr(id_start, end + 1 - id_start);
  char* endp;
  // Base 0 also accepts hexadecimal and octal ids. Once the thread word has been recognised, a bad
  // id is an error and is not handed on as part of the expression.
  long thread = std::strtol(id.c_str(), &endp, 0);
  if (*endp != '\0' || endp == id.c_str()) error(_("Invalid thread ID specification %s."), id.c_str());
  if (!valid_thread_id(static_cast<int>(thread))) error(_("Unknown thread %d."), static_cast<int>(thread));
  text->resize(word_start);
  return static_cast<int>(thread);
}

void watch_command_1(char* arg, int accessflag, int from_tty) {
  std::string text = arg != nullptr ? arg : "";
  int thread = text.empty() ? -1 : take_thread_words(&text);
  // The parser advances a char pointer through the text, so it gets a writable, terminated copy.
  // The start and end pointers below point into this buffer, and savestring copies the pieces out
  // before it goes away.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  char* exp_start = buffer.data();
  char* p = exp_start;

  // The parser records the innermost block whose symbols it used in this global. It is cleared
  // first so that a block left from an earlier parse is not taken for this expression's scope.
  innermost_block = nullptr;
  expression* exp = parse_exp_1(&p, nullptr, 0);
  // Frees the expression if an error is thrown further down. The condition's cleanup is stacked on
  // top of this one, so the single discard_cleanups near the end hands both over to the
  // breakpoint.
  cleanup* old_chain = make_cleanup(xfree, exp);
  char* exp_end = p;
  while (exp_end > exp_start && (exp_end[-1] == ' ' || exp_end[-1] == '\t')) exp_end--;
  // Saved before the condition is parsed, because that parse resets the global. Locals used only
  // in the condition therefore do not limit the watchpoint's scope.
  const block* exp_valid_block = innermost_block;

  value* mark = value_mark();
  std::vector<value*> chain;
  value* val = evaluate_kept(exp, mark, &chain);
  // The value has left the pool, so this guard frees it if a later step throws. The pointer is
  // cleared once the breakpoint owns the value.
  struct kept_value {
    value* v;
    ~kept_value() { free_kept(v); }
  } kept{val};

  // "if COND" after the expression.
  char* tok = p;
  while (*tok == ' ' || *tok == '\t') tok++;
  char* end_tok = tok;
  while (*end_tok != ' ' && *end_tok != '\t' && *end_tok != '\0') end_tok++;
  expression* cond = nullptr;
  char* cond_start = nullptr;
  char* cond_end = nullptr;
  if (end_tok > tok && is_word_prefix(std::string(tok, end_tok), "if")) {
    tok = end_tok;
    while (*tok == ' ' || *tok == '\t') tok++;
    cond_start = tok;
    innermost_block = nullptr;
    cond = parse_exp_1(&tok, nullptr, 0);
    make_cleanup(xfree, cond);
    cond_end = tok;
  }
  if (*tok != '\0') error(_("Junk at end of command."));

  // A plain watch starts out as a hardware one and falls back to bp_watchpoint when no span can be
  // used. Read and access watchpoints have no such fallback, since stepping compares values and
  // cannot see a mere read. That error comes before any breakpoint is created, so nothing has to
  // be undone.
  bptype type = accessflag == 1 ? bp_read_watchpoint : accessflag == 2 ? bp_access_watchpoint : bp_hardware_watchpoint;
  int spans = 0;
  if (can_use_hw_watchpoints) {
    spans = can_use_hardware_watchpoint(val, mark);
    // The target may have fewer slots than the spans need, or none at all.
    if (spans > 0 && watching_target()->to_can_use_hw_breakpoint(type, spans, 0) <= 0) spans = 0;
  }
  if (spans == 0 && type != bp_hardware_watchpoint)
    error(_("Expression cannot be implemented with read/access watchpoint."));
  if (spans == 0) type = bp_watchpoint;

  // A watchpoint of locals ends when its frame returns to the caller.
  frame_info* frame = exp_valid_block != nullptr ? innermost_frame_of_block(exp_valid_block) : nullptr;
  breakpoint* scope_breakpoint = nullptr;
  if (frame != nullptr) {
    frame_info* caller = get_prev_frame(frame);
    // The outermost frame has no caller and so gets no scope breakpoint.
    if (caller != nullptr) {
      scope_breakpoint = create_internal_breakpoint(get_frame_pc(caller), bp_watchpoint_scope);
      scope_breakpoint->enable_state = bp_enabled;
      scope_breakpoint->disposition = disp_del;
      // Recording the caller's frame as well as its address distinguishes this return from one to
      // the same address in a deeper recursion.
      scope_breakpoint->frame = get_frame_id(caller);
    }
  }

  symtab_and_line sal;
  init_sal(&sal);
  breakpoint* b = set_raw_breakpoint(sal, type);
  // The number is taken only after parsing, evaluation and the hardware check have succeeded, so a
  // command rejected there uses up none.
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->thread = thread;
  b->disposition = disp_donttouch;
  b->expression_block = exp_valid_block;
  b->expression = exp;
  // The text is kept beside the parsed form because update_watchpoint parses it again when asked
  // to reparse.
  b->expression_text = savestring(exp_start, static_cast<int>(exp_end - exp_start));
  b->loc->condition = cond;
  b->old_value = val;
  kept.v = nullptr;
  b->condition_text = cond != nullptr ? savestring(cond_start, static_cast<int>(cond_end - cond_start)) : nullptr;
  // The null id marks an expression not tied to a frame, and in_watch_thread then makes no thread
  // switch.
  b->watch_frame = frame != nullptr ? get_frame_id(frame) : null_frame_id;
  if (frame != nullptr) b->watch_thread = inferior_ptid;
  if (scope_breakpoint != nullptr) {
    // The link runs both ways so that ending either breakpoint can also mark the other.
    b->related = scope_breakpoint;
    scope_breakpoint->related = b;
  }
  discard_cleanups(old_chain);
  value_free_to_mark(mark);
  mention(b);
}

void watch_command(char* arg, int from_tty) { watch_command_1(arg, 0, from_tty); }
void rwatch_command(char* arg, int from_tty) { watch_command_1(arg, 1, from_tty); }
void awatch_command(char* arg, int from_tty) { watch_command_1(arg, 2, from_tty); }

void show_can_use_hw_watchpoints(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Debugger's willingness to use watchpoint hardware is %s.\n"), value);
}

}  // namespace

// Switches to the watchpoint's thread for the lifetime of the object, because the locals live on
// that thread's stack. Nothing happens if there is no watched frame, if that thread is already
// current, or if it is gone.
in_watch_thread::in_watch_thread(const breakpoint* b) {
  if (!frame_id_p(b->watch_frame) || ptid_equal(b->watch_thread, null_ptid) ||
      ptid_equal(b->watch_thread, inferior_ptid) || !in_thread_list(b->watch_thread) ||
      !target_thread_alive(b->watch_thread))
    return;
  saved_ptid_ = inferior_ptid;
  // Both are saved before the switch, which changes the current thread and with it the selected
  // frame.
  saved_frame_ = selected_frame_id();
  switch_to_thread(b->watch_thread);
  switched_ = true;
}

in_watch_thread::~in_watch_thread() {
  if (!switched_) return;
  // An exception leaving a destructor would terminate the program, so a failure to switch back is
  // swallowed.
  try {
    switch_to_thread(saved_ptid_);
    reselect(saved_frame_);
  } catch (...) {
  }
}

void watch_command_wrapper(char* arg, int from_tty) { watch_command(arg, from_tty); }
void rwatch_command_wrapper(char* arg, int from_tty) { rwatch_command(arg, from_tty); }
void awatch_command_wrapper(char* arg, int from_tty) { awatch_command(arg, from_tty); }

// Returns the number of spans to watch, or 0 if hardware cannot cover the expression. One
// unsuitable value rules out the whole expression, since a change there would go unnoticed. A
// chain with an int result at 0x1000 and the pointer to it at 0x2000, both fetched and accepted by
// the target, gives 2.
int can_use_hardware_watchpoint(value* result, value* mark) {
  if (!can_use_hw_watchpoints) return 0;
  int found = 0;
  for (value* v : value_chain(result, mark)) {
    if (VALUE_LVAL(v) == lval_memory) {
      if (value_lazy(v)) continue;  // only its address was used
      if (!watched_memory_value(v, result)) continue;
      if (!watching_target()->to_region_ok_for_hw_watchpoint(span_address(v), span_length(v))) return 0;
      found++;
    } else if (VALUE_LVAL(v) == lval_register) {
      return 0;
    } else if (VALUE_LVAL(v) != not_lval && !deprecated_value_modifiable(v)) {
      return 0;
    }
  }
  return found;
}

// Drops the locations and builds new ones from a fresh evaluation. With REPARSE the expression and
// condition are parsed again from their saved text and the old value is replaced; otherwise the
// old value stays.
void update_watchpoint(breakpoint* b, int reparse) {
  // The condition lives in the first location: it moves to the new first one.
  expression* cond = nullptr;
  if (b->loc != nullptr) {
    cond = b->loc->condition;
    b->loc->condition = nullptr;
  }
  // Holds a reference, so on every way out it frees whatever cond points to by then, including the
  // early returns below.
  struct held_condition {
    expression*& e;
    ~held_condition() { xfree(e); }
  } held{cond};
  drop_locations(b);
  if (b->disposition == disp_del_at_next_stop) return;

  frame_id saved_frame = selected_frame_id();
  // Declared before own_thread on purpose: destructors run in reverse, so the thread is switched
  // back first and the frame is then looked up in the right thread.
  struct restore_frame {
    frame_id id;
    ~restore_frame() { reselect(id); }
  } restore{saved_frame};

  in_watch_thread own_thread(b);
  if (b->expression_block != nullptr) {
    frame_info* fr = frame_if_any(b->watch_frame);
    if (fr == nullptr) {
      printf_filtered(_("Hardware watchpoint %d deleted because the program has left the block \n"
                        "in which its expression is valid.\n"),
                      b->number);
      end_at_next_stop(b);
      return;
    }
    select_frame(fr);
  }

  if (reparse) {
    char* s = b->expression_text;
    innermost_block = nullptr;
    // The new expression is parsed before the old one is freed, so a parse error leaves the
    // breakpoint with a usable expression.
    expression* exp = parse_exp_1(&s, b->expression_block, 0);
    xfree(b->expression);
    b->expression = exp;
    free_kept(b->old_value);
  }

  value* mark = value_mark();
  std::vector<value*> chain;
  value* v = evaluate_kept(b->expression, mark, &chain);
  bool kept = false;
  // An existing old value is kept, so a change since the last check is still seen at the next one.
  // The fresh value then serves only to find the spans and is freed below.
  if (b->old_value == nullptr) {
    b->old_value = v;
    kept = true;
  }

  // Only the hardware kinds watch spans; a watchpoint with nothing in memory to watch
  // is stepped as a software one.
  // A read or access watchpoint reads and accesses its value's own span; the spans that
  // lead to it (a pointer the expression goes through) are watched for writes only, so
  // that the watchpoint follows them without firing when they are merely read.
  if (b->type != bp_watchpoint) {
    // False for a computed result such as a + b, which has no memory of its own. All its spans
    // then get the watchpoint's own kind, so rwatch a + b watches both operands for reads.
    bool own_span = watched_memory_value(chain.front(), chain.front());
    for (value* c : chain) {
      if (!watched_memory_value(c, chain.front())) continue;
      bp_location* loc = append_location(b, bp_hardware_watchpoint);
      loc->address = span_address(c);
      loc->requested_address = loc->address;
      loc->length = span_length(c);
      loc->watch_type = own_span && c != chain.front() ? watch_type_of(bp_hardware_watchpoint) : watch_type_of(b->type);
    }
    if (b->loc == nullptr) b->type = bp_watchpoint;
  }
  // A stepped watchpoint has no span but still gets one location, so b->loc is not null when the
  // condition is stored below.
  if (b->type == bp_watchpoint) append_location(b, bp_watchpoint);

  value_free_to_mark(mark);
  if (!kept) value_free(v);

  if (reparse && b->condition_text != nullptr) {
    char* s = b->condition_text;
    expression* reparsed = parse_exp_1(&s, b->expression_block, 0);
    // The old condition is freed only after the new parse has succeeded. If the parse throws, the
    // guard above frees it instead.
    xfree(cond);
    cond = reparsed;
  }
  b->loc->condition = cond;
  // The location owns the condition now; without this reset the guard would free it on return.
  cond = nullptr;
}

// Returns 1 when the target stopped for a watchpoint, even if the address lies in none of the
// known spans. Each hardware watchpoint is marked yes, no, or unknown when the target cannot give
// the address.
int watchpoints_triggered() {
  if (!target_stopped_by_watchpoint()) {
    for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
      if (is_hardware_watchpoint(b)) b->watch_triggered = watch_triggered_no;
    return 0;
  }
  CORE_ADDR data_address = 0;
  if (!target_stopped_data_address(&current_target, &data_address)) {
    for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
      if (is_hardware_watchpoint(b)) b->watch_triggered = watch_triggered_unknown;
    return 1;
  }
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) {
    if (!is_hardware_watchpoint(b)) continue;
    b->watch_triggered = watch_triggered_no;
    // The end of a span is exclusive: one at 0x1000 with length 4 matches 0x1000 to 0x1003. One
    // matching location is enough.
    for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next)
      if (data_address >= loc->address && data_address < loc->address + static_cast<CORE_ADDR>(loc->length))
        b->watch_triggered = watch_triggered_yes;
  }
  return 1;
}

// Tells whether a read or access watchpoint was hit only through a span that leads to its value.
// With rwatch *p, a write to p itself gives true, while a hit on the pointed-to bytes gives false.
// If the address lies in both kinds of span, the watchpoint's own span wins.
bool leading_span_triggered(const breakpoint* b) {
  if (b->type != bp_read_watchpoint && b->type != bp_access_watchpoint) return false;
  CORE_ADDR data_address = 0;
  if (!target_stopped_data_address(&current_target, &data_address)) return false;
  bool own = false, leading = false;
  for (const bp_location* loc = b->loc; loc != nullptr; loc = loc->next) {
    if (data_address < loc->address || data_address >= loc->address + static_cast<CORE_ADDR>(loc->length)) continue;
    if (loc->watch_type == watch_type_of(bp_hardware_watchpoint) && loc->watch_type != watch_type_of(b->type))
      leading = true;
    else
      own = true;
  }
  return leading && !own;
}

int watchpoint_check(bpstats* bs) {
  breakpoint* b = bs->location->owner;
  bool within_current_scope = true;
  frame_info* fr = nullptr;
  in_watch_thread own_thread(b);
  if (b->expression_block != nullptr) {
    reinit_frame_cache();
    fr = frame_if_any(b->watch_frame);
    within_current_scope = fr != nullptr;
    if (within_current_scope) {
      symbol* function = get_frame_function(fr);
      // Finding the frame by id is not enough: its function must also contain the expression's
      // block. Otherwise the watchpoint counts as out of scope.
      if (function == nullptr || !contained_in(b->expression_block, function->ginfo.value.block))
        within_current_scope = false;
    }
    // In an epilogue the frame is half gone: its values are not to be trusted.
    if ((!within_current_scope || fr == get_current_frame()) &&
        dorvarch_in_function_epilogue_p(current_dorvarch, get_frame_pc(get_current_frame())))
      return WP_VALUE_NOT_CHANGED;
    // Locals are read from the selected frame, so the watched activation has to be selected before
    // the evaluation.
    if (within_current_scope) select_frame(fr);
  }

  if (!within_current_scope) {
    if (ui_out_is_mi_like_p(uiout)) ui_out_field_string(uiout, "reason",
        async_reason_lookup(EXEC_ASYNC_WATCHPOINT_SCOPE));
    ui_out_text(uiout, "\nWatchpoint ");
    ui_out_field_int(uiout, "wpnum", b->number);
    ui_out_text(uiout, " deleted because the program has left the block in\n"
                       "which its expression is valid.\n");
    // The breakpoint is only marked, because bs still refers to its location.
    end_at_next_stop(b);
    return WP_DELETED;
  }

  value* mark = value_mark();
  value* new_val = evaluate_kept(b->expression, mark, nullptr);
  value_free_to_mark(mark);
  // With no old value there is nothing to compare, so the check reports a change and bs receives a
  // null old value.
  if (b->old_value != nullptr && same_value(b->old_value, new_val)) {
    value_free(new_val);
    return WP_VALUE_NOT_CHANGED;
  }
  // The old value passes to bs and the new one becomes the basis of the next check. If 5 became 7,
  // bs holds 5, and a later check that finds 7 reports no change.
  bs->old_value = b->old_value;
  b->old_value = new_val;
  return WP_VALUE_CHANGED;
}

// Counts enabled watchpoints, not their locations, so one with two spans counts once. Two of TYPE
// and one of another hardware kind give 2 and set the flag to 1.
int hw_watchpoint_used_count(bptype type, int* other_type_used) {
  int count = 0;
  *other_type_used = 0;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next) {
    if (!breakpoint_enabled(b)) continue;
    if (b->type == type)
      count++;
    else if (is_hardware_watchpoint(b))
      *other_type_used = 1;
  }
  return count;
}

int hw_breakpoint_used_count() {
  int count = 0;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->type == bp_hardware_breakpoint && breakpoint_enabled(b)) count++;
  return count;
}

void disable_watchpoints_before_interactive_call_start() {
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (is_watchpoint(b) && breakpoint_enabled(b)) {
      // A separate state from bp_disabled, so that the matching enable function does not turn on
      // watchpoints the user had disabled.
      b->enable_state = bp_call_disabled;
      // An enabled breakpoint and a disabled one count differently as duplicates, so the marks are
      // worked out again after each change of state.
      check_duplicates(b);
    }
}

void enable_watchpoints_after_interactive_call_stop() {
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (is_watchpoint(b) && b->enable_state == bp_call_disabled) {
      b->enable_state = bp_enabled;
      check_duplicates(b);
    }
}

// Leaves the old value null; the next update_watchpoint then stores a fresh one as the basis for
// comparison.
void forget_watchpoint_value(breakpoint* b) { free_kept(b->old_value); }

// Takes a new old value, so changes made while the watchpoint was disabled do not count as a hit.
// Returns false, with the old value untouched, when the watched frame no longer exists.
bool refresh_watchpoint_for_enable(breakpoint* b) {
  frame_id saved_frame = selected_frame_id();
  struct restore_frame {
    frame_id id;
    ~restore_frame() { reselect(id); }
  } restore{saved_frame};
  in_watch_thread own_thread(b);
  if (frame_id_p(b->watch_frame)) {
    frame_info* fr = frame_if_any(b->watch_frame);
    if (fr == nullptr) {
      printf_filtered(_("Cannot enable watchpoint %d because the block in which its expression\n"
                        "is valid is not currently in scope.\n"),
                      b->number);
      return false;
    }
    select_frame(fr);
  }
  value* mark = value_mark();
  // Evaluated before the old value is freed, so an error here leaves the breakpoint as it was.
  value* v = evaluate_kept(b->expression, mark, nullptr);
  value_free_to_mark(mark);
  free_kept(b->old_value);
  b->old_value = v;
  return true;
}

void initialize_watchpoint_commands() {
  cmd_list_element* c = add_com("watch", class_breakpoint, watch_command,
                                _("Set a watchpoint for an expression.\n"
                                  "A watchpoint stops execution of your program whenever the value of\n"
                                  "an expression changes."));
  set_cmd_completer(c, location_completer);
  c = add_com("rwatch", class_breakpoint, rwatch_command,
              _("Set a read watchpoint for an expression.\n"
                "A watchpoint stops execution of your program whenever the value of\n"
                "an expression is read."));
  set_cmd_completer(c, location_completer);
  c = add_com("awatch", class_breakpoint, awatch_command,
              _("Set a watchpoint for an expression.\n"
                "A watchpoint stops execution of your program whenever the value of\n"
                "an expression is either read or written."));
  set_cmd_completer(c, location_completer);

  // The variable is read when a watchpoint is being set or checked for hardware use, but not by
  // update_watchpoint, so existing hardware watchpoints keep their kind when it changes.
  add_setshow_zinteger_cmd("can-use-hw-watchpoints", class_support, &can_use_hw_watchpoints,
                           _("Set debugger's willingness to use watchpoint hardware."),
                           _("Show debugger's willingness to use watchpoint hardware."),
                           _("If zero, dorv will not use hardware for new watchpoints, even if\n"
                             "such is available.  (However, any hardware watchpoints that were\n"
                             "created before setting this to nonzero, will continue to use watchpoint\n"
                             "hardware.)"),
                           nullptr, show_can_use_hw_watchpoints, &setlist, &showlist);
}
