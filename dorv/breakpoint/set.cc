// Setting breakpoints from a location text: decoding it, splitting off the thread and
// condition words, expanding a line into each of its code addresses, pending
// breakpoints, the announcement, and re-resolution whenever the symbols change.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/output/annotate.h"
#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/breakpoint/breakpoint.h"
#include "dorv/breakpoint/commands.h"
#include "dorv/breakpoint/watchpoint.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame.h"
#include "dorv/infrun/infrun.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/interps.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/shell/observer.h"
#include "dorv/output/pager.h"
#include "dorv/expr/expression.h"
#include "dorv/infrun/thread.h"
#include "dorv/print/valprint.h"
#include "dorv/lang/language.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/linespec.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/source.h"
#include "dorv/target/target.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"
#include "dorv/text/utils.h"

// Turns location text into breakpoints and keeps them in step with the symbols.
// break_command_really drives the first part: it decodes the text, gives each position an address,
// reads the condition and thread words, expands each position and has create_breakpoint make one
// breakpoint for it. breakpoint_re_set later decodes the stored location text again and replaces
// the locations, so that text must make sense without the original command. The default_breakpoint
// variables supply a place when the user names none. This setting decides what happens to a
// location not found: refuse, ask (auto) or keep it pending.
int pending_break_support = AUTO_BOOLEAN_AUTO;

namespace {

// A decoded list as the caller owns it.
struct Sals {
  std::vector<symtab_and_line> items;
  // Copies the decoder's array and frees it, so an error thrown later cannot leak it.
  void take(symtabs_and_lines sals) {
    items.assign(sals.sals, sals.sals + sals.nelts);
    xfree(sals.sals);
  }
};

// One text per decoded position: the decoder's canonical text or the consumed part.
struct SavedTexts {
  // Each entry is null or a heap string. Errors leave by exception, and the destructor then frees
  // whatever was not released.
  std::vector<char*> texts;
  ~SavedTexts() {
    for (char* t : texts) xfree(t);
  }
  // Hands the string to the caller and clears the slot, so that the destructor does not free a
  // text a breakpoint now owns.
  char* release(size_t i) {
    char* t = texts[i];
    texts[i] = nullptr;
    return t;
  }
};

// Moves *address past the location and leaves it at whatever follows, which the caller searches
// for a condition and thread. The texts list ends up as long as the position list, with null where
// no location was typed.
void parse_breakpoint_sals(char** address, Sals* sals, SavedTexts* texts, int* not_found) {
  char* addr_start = *address;
  char** canonical = nullptr;
  // With no location, as in "break if x > 3", the default place is used and the cursor stays at
  // the "if".
  if (*address == nullptr || (strncmp(*address, "if", 2) == 0 && isspace(static_cast<unsigned char>((*address)[2])))) {
    if (!default_breakpoint_valid) error(_("No default breakpoint address now."));
    symtab_and_line sal;
    init_sal(&sal);
    sal.pc = default_breakpoint_address;
    sal.line = default_breakpoint_line;
    sal.symtab = default_breakpoint_symtab;
    sal.section = find_pc_overlay(sal.pc);
    sals->items.assign(1, sal);
  } else {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    // A leading sign is an offset from the default line, except before '[', where it begins an
    // Objective-C method name such as "-[Class method]".
    bool relative = strchr("+-", (*address)[0]) != nullptr && (*address)[1] != '[';
    if (default_breakpoint_valid && (cursal.symtab == nullptr || relative))
      sals->take(decode_line_1(address, 1, default_breakpoint_symtab, default_breakpoint_line, &canonical, not_found));
    else
      sals->take(decode_line_1(address, 1, nullptr, 0, &canonical, not_found));
  }
  texts->texts.assign(sals->items.size(), nullptr);
  for (size_t i = 0; i < sals->items.size(); i++) {
    if (canonical != nullptr && canonical[i] != nullptr)
      texts->texts[i] = canonical[i];
    else if (addr_start != nullptr && *address != addr_start)
      texts->texts[i] = savestring(addr_start, *address - addr_start);
  }
  // Only the array is freed; its strings have moved into texts.
  xfree(canonical);
}

// A location at a function's first address moves past the prologue, where the arguments
// are in place: to the function's start position, or the architecture's prologue skip.
symtab_and_line after_prologue(const symtab_and_line& sal) {
  CORE_ADDR func_addr = 0;
  // Address 0, an address in no known function and one inside a function's body come back
  // unchanged.
  if (sal.pc == 0 || !find_pc_partial_function(sal.pc, nullptr, &func_addr, nullptr) || func_addr != sal.pc)
    return sal;
  if (symbol* sym = find_pc_function(sal.pc)) return find_function_start_sal(sym, 1);
  symtab_and_line moved = sal;
  // The function has no full symbol here, only a name and a start address, so the architecture has
  // to judge where its prologue ends.
  moved.pc = arch_skip_prologue(sal.pc);
  return moved;
}

// A line without code of its own stands for the nearest later line that has some; that
// line must not lie in a function that begins after the asked line (the asked line is a
// comment, a blank or a macro's definition above it).
void check_line_stands_for_its_function(const symtab_and_line& sal) {
  if (sal.pc == 0 || find_pc_line(sal.pc, 0).line == sal.line) return;
  symbol* func = find_pc_function(sal.pc);
  if (func != nullptr && func->line > sal.line)
    error(_("No line %d in file \"%s\"."), sal.line, sal.symtab->filename);
}

// Every code location of the position's line, or the position itself: at most one per
// function, past its prologue.
std::vector<symtab_and_line> expand_line_sal_maybe(symtab_and_line sal) {
  // A position without a line, or one given as an address, has nothing to expand and keeps exactly
  // the pc it came with.
  if (sal.symtab == nullptr || sal.line == 0 || sal.explicit_pc) return {sal};
  if (sal.explicit_line) check_line_stands_for_its_function(sal);

  // The expansion is asked for by line, with no pc. The first pc is kept aside because its
  // function's name decides below which locations belong to the request.
  CORE_ADDR original_pc = sal.pc;
  sal.pc = 0;
  symtabs_and_lines raw = expand_line_sal(sal);
  sal.pc = original_pc;
  // Moving past the prologue keeps what the user named: a line (the function's opening
  // line may hold its body, as in a one-line method of a class template, whose every
  // instance has a location).
  int explicit_line = sal.explicit_line;
  sal = after_prologue(sal);
  // after_prologue may return a newly built position, so the flag is put back; the filter below
  // reads it.
  sal.explicit_line = explicit_line;
  std::vector<symtab_and_line> expanded(raw.sals, raw.sals + raw.nelts);
  xfree(raw.sals);
  // The moved position is returned rather than the raw one, which may still be at the function's
  // first address.
  if (expanded.size() == 1) return {sal};

  const char* original_function = nullptr;
  std::string original_name;
  if (original_pc != 0 && find_pc_partial_function(original_pc, &original_function, nullptr, nullptr) &&
      original_function != nullptr)
    original_name = original_function;

  // Start addresses of the functions that already kept a location.
  std::vector<CORE_ADDR> functions_seen;
  for (size_t i = 0; i < expanded.size();) {
    CORE_ADDR pc = expanded[i].pc;
    const char* this_function = nullptr;
    CORE_ADDR func_addr = 0, func_end = 0;
    if (find_pc_partial_function(pc, &this_function, &func_addr, &func_end)) {
      bool other_function = this_function != nullptr && !original_name.empty() && original_name != this_function;
      bool function_has_one = std::find(functions_seen.begin(), functions_seen.end(), func_addr) != functions_seen.end();
      if ((other_function && !sal.explicit_line) || function_has_one) {
        // The next element slides into this index, so i must not advance.
        expanded.erase(expanded.begin() + i);
        continue;
      }
      functions_seen.push_back(func_addr);
      // A location already inside the body is left where it is; only one at the function's entry
      // moves.
      if (func_addr == pc) expanded[i] = after_prologue(expanded[i]);
    }
    i++;
  }
  // When the filter leaves no choice, the asked position wins over the survivor.
  if (expanded.size() <= 1) return {sal};
  // The position's own location stands for its function.
  for (symtab_and_line& e : expanded) {
    // The loop above kept the first location found in each function, which need not be the asked
    // one. If it kept 0x110 while the asked position is 0x140 in the same function, 0x140 replaces
    // it here.
    CORE_ADDR func_addr = 0, own_func = 0;
    if (original_pc != 0 && find_pc_partial_function(e.pc, nullptr, &func_addr, nullptr) &&
        find_pc_partial_function(sal.pc, nullptr, &own_func, nullptr) && func_addr == own_func)
      e = sal;
  }
  // With a known starting pc, the result must contain the asked position, or the breakpoint would
  // miss the very place that was named.
  if (original_pc != 0) {
    bool found = false;
    for (const symtab_and_line& e : expanded) found |= e.pc == sal.pc;
    if (!found) internal_error(__FILE__, __LINE__, _("expand_line_sal_maybe: the position's own pc is lost"));
  }
  return expanded;
}

// The condition is parsed in the scope of this location's address, so one text may refer to
// different variables at different locations. The breakpoint keeps the text and the location keeps
// the parsed expression.
void parse_location_condition(breakpoint* b, bp_location* loc) {
  char* arg = b->condition_text;
  loc->condition = parse_exp_1(&arg, block_for_pc(loc->address), 0);
  if (*arg != '\0') error(_("Garbage %s follows condition"), arg);
}

// Makes one breakpoint with a location for each position. The list must not be empty, since the
// first position creates the breakpoint. It takes ownership of location_text but copies
// cond_string.
void create_breakpoint(const std::vector<symtab_and_line>& sals, char* location_text, const char* cond_string,
                       bptype type, bpdisp disposition, int thread, int ignore_count, int from_tty) {
  breakpoint* b = nullptr;
  for (const symtab_and_line& sal : sals) {
    // Done before the location is added, so that the breakpoint is not listed as its own
    // neighbour.
    if (from_tty) describe_other_breakpoints(sal.pc, sal.section, thread);
    bp_location* loc;
    if (b == nullptr) {
      b = set_raw_breakpoint(sal, type);
      set_breakpoint_count(breakpoint_count + 1);
      b->number = breakpoint_count;
      b->thread = thread;
      b->condition_text = cond_string != nullptr ? xstrdup(cond_string) : nullptr;
      b->ignore_count = ignore_count;
      b->enable_state = bp_enabled;
      b->disposition = disposition;
      loc = b->loc;
    } else {
      loc = add_location_to_breakpoint(b, type, &sal);
    }
    if (b->condition_text != nullptr) parse_location_condition(b, loc);
  }
  // Without typed text the address itself becomes the location, so that re-resolving does not
  // depend on whatever default place is current by then.
  b->location_text = location_text != nullptr ? location_text : xstrprintf("*0x%s", paddr(b->loc->address));
  mention(b);
}

// With parse_condition_and_thread set, the condition and thread come from the words after the
// location in arg; otherwise cond_string and thread are used as given. Decoding and checking come
// first, so most mistakes are reported before a breakpoint exists.
void break_command_really(char* arg, const char* cond_string, int thread, int parse_condition_and_thread,
                          int tempflag, int hardwareflag, int ignore_count, int pending_mode, int from_tty) {
  char* addr_start = arg;
  Sals sals;
  SavedTexts texts;
  int not_found = 0;
  bool pending = false;

  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { parse_breakpoint_sals(&arg, &sals, &texts, &not_found); });
  // An interrupt by the user ends the command and is never turned into a pending breakpoint.
  if (e.reason == REASON_QUIT) throw_exception(e);
  if (e.reason == REASON_ERROR) {
    // Only a location that was not found can wait for a library; a syntax error, for instance,
    // goes straight to the caller.
    if (e.error != ERROR_NOT_FOUND || pending_mode == AUTO_BOOLEAN_FALSE) throw_exception(e);
    exception_print(dorv_stderr, e);
    // Auto asks, and a "no" ends the command with nothing created. The true setting skips the
    // question.
    if (pending_mode == AUTO_BOOLEAN_AUTO && !nquery("Make breakpoint pending on future shared library load? "))
      return;
    pending = true;
  }

  bptype type = hardwareflag ? bp_hardware_breakpoint : bp_breakpoint;
  bpdisp disposition = tempflag ? disp_del : disp_donttouch;
  if (pending) {
    breakpoint* b = set_raw_breakpoint_without_location(type);
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
    b->thread = -1;
    // The whole argument is stored, including any "if" or "thread" words, because where the
    // location ends is unknown until it decodes. condition_pending tells breakpoint_re_set_one to
    // split them off then.
    b->location_text = xstrdup(addr_start);
    b->ignore_count = ignore_count;
    b->disposition = disposition;
    b->condition_pending = 1;
    mention(b);
    return;
  }
  if (sals.items.empty()) return;

  // Addresses must be settled before conditions are parsed, since the pc selects the scope for
  // their names.
  for (symtab_and_line& sal : sals.items) resolve_sal_pc(&sal);

  std::string cond;
  bool have_cond = false;
  if (parse_condition_and_thread) {
    char* cond_found = nullptr;
    // The condition is read in the scope of the first position only; create_breakpoint parses it
    // again at each location. A thread not named in the text becomes -1, any thread.
    if (arg != nullptr) find_condition_and_thread(arg, sals.items[0].pc, &cond_found, &thread);
    if (cond_found != nullptr) {
      cond = cond_found;
      have_cond = true;
      xfree(cond_found);
    }
  } else if (cond_string != nullptr) {
    // A condition that does not parse at a location must refuse the breakpoint before it
    // exists, as the console's "if" does, not leave one behind after the error.
    for (const symtab_and_line& sal : sals.items) {
      std::string text = cond_string;
      char* arg = text.data();
      // The parsed expression is thrown away, as this is only a trial; create_breakpoint does the
      // parse that is kept.
      xfree(parse_exp_1(&arg, block_for_pc(sal.pc), 0));
      if (*arg != '\0') error(_("Garbage %s follows condition"), arg);
    }
    cond = cond_string;
    have_cond = true;
  }

  for (size_t i = 0; i < sals.items.size(); i++) {
    std::vector<symtab_and_line> expanded = expand_line_sal_maybe(sals.items[i]);
    create_breakpoint(expanded, texts.release(i), have_cond ? cond.c_str() : nullptr, type, disposition, thread,
                      ignore_count, from_tty);
  }
  // Several decoded positions, such as the overloads of one name, become separate breakpoints with
  // their own numbers, unlike the several locations of a single line, which share one.
  if (sals.items.size() > 1)
    warning(_("Multiple breakpoints were set.\nUse the \"delete\" command to delete unwanted breakpoints."));
}

// Bit 1 of flag asks for a temporary breakpoint and bit 2 for a hardware one, so thbreak's 3 asks
// for both.
void break_command_1(char* arg, int flag, int from_tty) {
  break_command_really(arg, nullptr, -1, 1, flag & 1, flag & 2, 0, pending_break_support, from_tty);
}

bool any_disabled(const breakpoint* b) {
  return b->enable_state == bp_disabled || b->enable_state == bp_call_disabled;
}

}  // namespace

void break_command(char* arg, int from_tty) { break_command_1(arg, 0, from_tty); }
void tbreak_command(char* arg, int from_tty) { break_command_1(arg, 1, from_tty); }
void hbreak_command(char* arg, int from_tty) { break_command_1(arg, 2, from_tty); }
void thbreak_command(char* arg, int from_tty) { break_command_1(arg, 3, from_tty); }

// The entry for callers that have the parts already separated. It never asks about pending, since
// the mode is plainly true or false, and prints no note about other breakpoints. Failure leaves by
// exception, so the return value is 0 whenever it returns.
int set_breakpoint(char* address, char* condition, int hardwareflag, int tempflag, int thread, int ignore_count,
                   int pending) {
  break_command_really(address, condition, thread, 0, tempflag, hardwareflag, ignore_count,
                       pending ? AUTO_BOOLEAN_TRUE : AUTO_BOOLEAN_FALSE, 0);
  return 0;
}

// Both results are reset first, to no condition and any thread (-1). The caller owns the returned
// condition string and must free it.
void find_condition_and_thread(char* tok, CORE_ADDR pc, char** cond_string, int* thread) {
  *cond_string = nullptr;
  *thread = -1;
  while (tok != nullptr && *tok != '\0') {
    while (*tok == ' ' || *tok == '\t') tok++;
    if (*tok == '\0') break;
    char* end_tok = tok;
    while (*end_tok != ' ' && *end_tok != '\t' && *end_tok != '\0') end_tok++;
    size_t toklen = end_tok - tok;
    // Abbreviations match, since only the typed length is compared: "i" is taken as "if", and
    // below "th" as "thread".
    if (toklen >= 1 && strncmp(tok, "if", toklen) == 0 && toklen <= 2) {
      tok = end_tok;
      while (*tok == ' ' || *tok == '\t') tok++;
      char* cond_start = tok;
      // Parsing is how the end of the condition is found: tok moves to where the parser stops, and
      // the text between is saved. The expression itself is not needed.
      xfree(parse_exp_1(&tok, block_for_pc(pc), 0));
      // A later "if" replaces an earlier one, whose text is freed here.
      xfree(*cond_string);
      *cond_string = savestring(cond_start, tok - cond_start);
    } else if (toklen >= 1 && toklen <= 6 && strncmp(tok, "thread", toklen) == 0) {
      tok = end_tok;
      while (*tok == ' ' || *tok == '\t') tok++;
      char* tmptok;
      *thread = static_cast<int>(strtol(tok, &tmptok, 0));
      // strtol did not move, so no number followed the keyword.
      if (tok == tmptok) error(_("Junk after thread keyword."));
      // The thread must exist now; a number cannot be reserved for one to come.
      if (!valid_thread_id(*thread)) error(_("Unknown thread %d."), *thread);
      tok = tmptok;
    } else {
      error(_("Junk at end of arguments."));
    }
  }
}

// A pc of 0 means not resolved yet, so a position that already has an address keeps it. Throws
// when the line has no code.
void resolve_sal_pc(symtab_and_line* sal) {
  if (sal->pc == 0 && sal->symtab != nullptr) {
    CORE_ADDR pc;
    if (!find_line_pc(sal->symtab, sal->line, &pc))
      error(_("No line %d in file \"%s\"."), sal->line, sal->symtab->filename);
    sal->pc = pc;
  }
  // The section comes from the enclosing function's symbol, or from the minimal symbol at the pc
  // if there is no such function.
  if (sal->section == nullptr && sal->symtab != nullptr) {
    block* b = nullptr;
    blockvector* bv = blockvector_for_pc_sect(sal->pc, nullptr, &b, sal->symtab);
    if (bv != nullptr) {
      symbol* sym = block_function(b);
      if (sym != nullptr) {
        // Must run before the read below, as the symbol's section may not have been filled in yet.
        fixup_symbol_section(sym, sal->symtab->objfile);
        sal->section = sym->ginfo.zsection;
      } else {
        minimal_symbol* msym = lookup_minimal_symbol_by_pc(sal->pc);
        if (msym != nullptr) sal->section = msym->ginfo.zsection;
      }
    }
  }
}

// For breakpoints 1, 2 (disabled) and 4 at the same place, this prints "Note: breakpoints 1, 2
// (disabled) and 4 also set at pc", then the address.
void describe_other_breakpoints(CORE_ADDR pc, zel_section* section, int thread) {
  std::vector<breakpoint*> others;
  for (breakpoint* b = breakpoint_chain; b != nullptr; b = b->next)
    if (breakpoint_has_pc(b, pc, section)) others.push_back(b);
  if (others.empty()) return;
  printf_filtered(others.size() == 1 ? _("Note: breakpoint ") : _("Note: breakpoints "));
  for (size_t i = 0; i < others.size(); i++) {
    breakpoint* b = others[i];
    size_t left = others.size() - i;  // this one included
    printf_filtered("%d", b->number);
    // A breakpoint for any thread is marked "all threads" only when the new one is limited to a
    // thread, where the difference matters.
    if (b->thread != -1)
      printf_filtered(" (thread %d)", b->thread);
    else if (thread != -1)
      printf_filtered(" (all threads)");
    const char* state = any_disabled(b) ? " (disabled)" : b->enable_state == bp_permanent ? " (permanent)" : "";
    printf_filtered("%s%s ", state, left > 2 ? "," : left == 2 ? " and" : "");
  }
  printf_filtered(_("also set at pc "));
  fputs_filtered(paddress(pc), dorv_stdout);
  printf_filtered(".\n");
}

// The hook and the create event come first, so front ends hear of the breakpoint even where the
// early returns below skip the console text.
void mention(breakpoint* b) {
  if (deprecated_create_breakpoint_hook != nullptr) deprecated_create_breakpoint_hook(b);
  breakpoint_create_event(b->number);

  if (b->ops != nullptr && b->ops->print_mention != nullptr) {
    b->ops->print_mention(b);
  } else {
    bool say_where = false;
    switch (b->type) {
      case bp_none:
        printf_filtered(_("(apparently deleted?) Eventpoint %d: "), b->number);
        break;
      case bp_breakpoint:
      case bp_hardware_breakpoint:
        if (ui_out_is_mi_like_p(uiout)) return;
        printf_filtered(b->type == bp_breakpoint ? _("Breakpoint %d") : _("Hardware assisted breakpoint %d"),
                        b->number);
        say_where = true;
        break;
      case bp_watchpoint:
      case bp_hardware_watchpoint:
      case bp_read_watchpoint:
      case bp_access_watchpoint: {
        static const char* const texts[] = {"Watchpoint ", "Hardware watchpoint ", "Hardware read watchpoint ",
                                            "Hardware access (read/write) watchpoint "};
        static const char* const tuples[] = {"wpt", "wpt", "hw-rwpt", "hw-awpt"};
        // The two tables are indexed by distance from bp_watchpoint, so the four watchpoint kinds
        // must stay consecutive and in table order.
        int k = b->type - bp_watchpoint;
        ui_out_text(uiout, texts[k]);
        cleanup* chain = make_cleanup_ui_out_tuple_begin_end(uiout, tuples[k]);
        ui_out_field_int(uiout, "number", b->number);
        ui_out_text(uiout, ": ");
        ui_out_field_string(uiout, "exp", b->expression_text != nullptr ? b->expression_text : "");
        do_cleanups(chain);
        break;
      }
      case bp_catch_load:
      case bp_catch_unload:
        printf_filtered(_("Catchpoint %d (%s %s)"), b->number, b->type == bp_catch_load ? "load" : "unload",
                        b->library_name != nullptr ? b->library_name : "<any library>");
        break;
      case bp_catch_fork:
      case bp_catch_vfork:
        printf_filtered(_("Catchpoint %d (%s)"), b->number, b->type == bp_catch_fork ? "fork" : "vfork");
        break;
      case bp_catch_exec:
        printf_filtered(_("Catchpoint %d (exec)"), b->number);
        break;
      default:
        break;
    }
    if (say_where) {
      // No location means the breakpoint is pending, so the text the user typed is all there is to
      // show.
      if (b->loc == nullptr) {
        printf_filtered(_(" (%s) pending."), b->location_text);
      } else {
        // The address is shown even with addressprint off if there is no source file to name
        // instead.
        if (addressprint || b->source_file == nullptr) {
          printf_filtered(" at ");
          fputs_filtered(paddress(b->loc->address), dorv_stdout);
        }
        if (b->source_file != nullptr) printf_filtered(": file %s, line %d.", b->source_file, b->line);
        int n = 0;
        for (bp_location* loc = b->loc; loc != nullptr; loc = loc->next) n++;
        if (n > 1) printf_filtered(" (%d locations)", n);
      }
    }
  }
  if (ui_out_is_mi_like_p(uiout)) return;
  printf_filtered("\n");
}

// Re-resolution after symbol changes.

namespace {

// Rebuilds the location list from the new positions. The old list stays alive until the end,
// because its disabled flags have to be carried over.
void update_breakpoint_locations(breakpoint* b, const std::vector<symtab_and_line>& sals) {
  // With no new positions, locations that all belong to unloaded libraries are kept, so they can
  // come back with the library.
  if (sals.empty()) {
    bool all_library = true;
    for (bp_location* e = b->loc; e != nullptr; e = e->next) all_library &= e->library_disabled != 0;
    if (all_library) return;
  }
  bp_location* existing = b->loc;
  // Detached before the loop, because add_location_to_breakpoint adds to b->loc and must not mix
  // new locations with old.
  b->loc = nullptr;
  for (bp_location* e = existing; e != nullptr; e = e->next) unlink_bp_location(e);

  for (const symtab_and_line& sal : sals) {
    bp_location* loc = add_location_to_breakpoint(b, b->type, &sal);
    // The old expression referred to the former symbols, so the text is parsed again. A failure
    // turns off just this location and leaves the others working.
    if (b->condition_text != nullptr && !cplus_exception_catchpoint_p(b)) {
      dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { parse_location_condition(b, loc); });
      if (e.reason < 0) {
        warning(_("failed to reevaluate condition for breakpoint %d: %s"), b->number, e.message);
        loc->enabled = 0;
      }
    }
    // The file and line listed are those of the new position: after the program was
    // rebuilt the old line may no longer be the breakpoint's.
    xfree(b->source_file);
    b->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
    b->line = sal.line;
  }

  // A disabled old location disables its successor: the one at the same address when
  // function names are ambiguous, else the first in the same function.
  bool ambiguous = false;
  // Two new locations in functions of the same name mean that a name cannot pick out a successor.
  for (bp_location* l = b->loc; l != nullptr && !ambiguous; l = l->next)
    for (bp_location* m = l->next; m != nullptr; m = m->next)
      if (l->function_name != nullptr && m->function_name != nullptr && strcmp(l->function_name, m->function_name) == 0) {
        ambiguous = true;
        break;
      }
  for (bp_location* e = existing; e != nullptr; e = e->next) {
    // Enabled is the default for a new location, so only disabled ones need carrying over; one
    // without a function name is not matched.
    if (e->enabled || e->function_name == nullptr) continue;
    // In the ambiguous case load offsets are taken off first: 0x5120 loaded at 0x5000 and 0x9120
    // loaded at 0x9000 both give 0x120 and so match.
    for (bp_location* l = b->loc; l != nullptr; l = l->next) {
      // The old address may be from before its objfile was relocated.
      bool same = ambiguous ? l->address - l->relocation == e->address - e->relocation
                            : l->function_name != nullptr && strcmp(l->function_name, e->function_name) == 0;
      if (same) {
        l->enabled = 0;
        break;
      }
    }
  }
  // Freed only now, since the matching above still read the old names and addresses.
  while (existing != nullptr) {
    bp_location* next = existing->next;
    free_bp_location(existing);
    existing = next;
  }
  check_duplicates(b);
}

// May delete the breakpoint, so callers must not touch b afterwards. It also changes the current
// language and radix, which breakpoint_re_set puts back.
void breakpoint_re_set_one(breakpoint* b) {
  switch (b->type) {
    case bp_none:
      warning(_("attempted to reset apparently deleted breakpoint #%d?"), b->number);
      return;
    case bp_breakpoint:
    case bp_hardware_breakpoint:
    case bp_catch_load:
    case bp_catch_unload: {
      // Without text there is nothing to decode again, so the breakpoint cannot follow the new
      // symbols.
      if (b->location_text == nullptr) {
        delete_breakpoint(b);
        return;
      }
      // The text is read under the language and radix recorded in the breakpoint, since "*20" is a
      // different address in base 16 than in base 10.
      set_language(static_cast<language>(b->language));
      input_radix = static_cast<unsigned>(b->input_radix);
      // A separate cursor, so the decoder's progress does not move the stored text pointer.
      char* s = b->location_text;
      int not_found = 0;
      Sals sals;
      dorv_exception e =
          try_catch(RETURN_MASK_ERROR, [&] { sals.take(decode_line_1(&s, 1, nullptr, 0, nullptr, &not_found)); });
      if (e.reason < 0) {
        // Not finding the place is expected while the breakpoint is pending, its library is gone
        // or it is disabled; it is then left as it is.
        bool quiet = e.error == ERROR_NOT_FOUND &&
                     (b->condition_pending || (b->loc != nullptr && b->loc->library_disabled) ||
                      b->enable_state == bp_disabled);
        if (quiet) return;
        // Disabled before the error goes on to breakpoint_re_set, which prints it. If the place is
        // still not found next time, the check above keeps quiet.
        b->enable_state = bp_disabled;
        throw_exception(e);
      }
      if (sals.items.size() != 1) internal_error(__FILE__, __LINE__, _("sals.nelts == 1"));
      resolve_sal_pc(&sals.items[0]);
      // A pending breakpoint has now been found, so the words after its location can be split off
      // at last. Clearing condition_pending keeps this from being repeated at the next re-set.
      if (b->condition_pending && s != nullptr && *s != '\0') {
        char* cond_string = nullptr;
        int thread = -1;
        find_condition_and_thread(s, sals.items[0].pc, &cond_string, &thread);
        if (cond_string != nullptr) {
          xfree(b->condition_text);
          b->condition_text = cond_string;
        }
        b->thread = thread;
        b->condition_pending = 0;
      }
      update_breakpoint_locations(b, expand_line_sal_maybe(sals.items[0]));
      return;
    }
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      update_watchpoint(b, 1);
      return;
    // Dropped here because breakpoint_re_set plants them afresh after its loop, at the addresses
    // the new symbols give.
    case bp_longjmp:
    case bp_longjmp_resume:
    case bp_overlay_event:
      delete_breakpoint(b);
      return;
    default:
      // Known kinds not handled above stay untouched; only a value beyond the last known kind is
      // removed.
      if (b->type > bp_catch_exec) {
        printf_filtered(_("Deleting unknown breakpoint type %d\n"), b->type);
        delete_breakpoint(b);
      }
      return;
  }
}

}  // namespace

// Goes through the whole chain with a loop that allows deletion, then plants the internal
// breakpoints again. Each breakpoint's error is caught and printed, so one bad location does not
// stop the rest.
void breakpoint_re_set() {
  language saved_language = current_language_enum();
  unsigned saved_input_radix = input_radix;
  breakpoint* b;
  breakpoint* temp;
  ALL_BREAKPOINTS_SAFE(b, temp) {
    // Copied beforehand, since b may already be deleted when the message is printed.
    int number = b->number;
    dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { breakpoint_re_set_one(b); });
    if (e.reason < 0) exception_fprintf(dorv_stderr, e, "Error in re-setting breakpoint %d: ", number);
  }
  // Restored after the loop, as each breakpoint may have switched both to its own.
  set_language(saved_language);
  input_radix = saved_input_radix;
  // The C library's checked longjmp (of programs built with _FORTIFY_SOURCE) takes the
  // same buffer.
  if (current_dorvarch != nullptr && dorvarch_get_longjmp_target_p(current_dorvarch)) {
    for (const char* name : {"longjmp", "_longjmp", "siglongjmp", "_siglongjmp", "__longjmp_chk"})
      create_longjmp_breakpoint(name);
    // A null name makes the resume breakpoint, which has no address until a longjmp is caught.
    create_longjmp_breakpoint(nullptr);
  }
  create_overlay_event_breakpoint("_ovly_debug_event");
}

// A breakpoint for any thread (-1) is left alone; one tied to a thread moves to the current
// thread's number.
void breakpoint_re_set_thread(breakpoint* b) {
  // A current thread that is not listed (a program without the thread library) makes the
  // breakpoint any thread's: the number it had named a thread of another process.
  if (b->thread != -1) b->thread = in_thread_list(inferior_ptid) ? pid_to_thread_id(inferior_ptid) : -1;
}

// The caller owns the returned array and must free it. The whole string must be a location, so
// trailing text is an error.
symtabs_and_lines decode_line_spec_1(char* string, int funfirstline) {
  if (string == nullptr) error(_("Empty line specification."));
  symtabs_and_lines sals = default_breakpoint_valid
                               ? decode_line_1(&string, funfirstline, default_breakpoint_symtab,
                                               default_breakpoint_line, nullptr, nullptr)
                               : decode_line_1(&string, funfirstline, nullptr, 0, nullptr, nullptr);
  if (*string != '\0') {
    // Freed first, because error does not return.
    xfree(sals.sals);
    error(_("Junk at end of line specification: %s"), string);
  }
  return sals;
}

// "until LOCATION" and "advance LOCATION": momentary breakpoints at the place (for the
// selected frame, or any frame for advance) and at the caller's resume address, then
// the program resumes; both go when the command ends.
void until_break_command(char* arg, int from_tty, int anywhere) {
  frame_info* frame = get_selected_frame(nullptr);
  // Null when the selected frame is the outermost; there is then no caller to stop in.
  frame_info* prev_frame = get_prev_frame(frame);
  clear_proceed_status();

  Sals sals;
  if (default_breakpoint_valid)
    sals.take(decode_line_1(&arg, 1, default_breakpoint_symtab, default_breakpoint_line, nullptr, nullptr));
  else
    sals.take(decode_line_1(&arg, 1, nullptr, 0, nullptr, nullptr));
  if (sals.items.size() != 1) error(_("Couldn't get information on specified line."));
  symtab_and_line sal = sals.items[0];
  if (*arg != '\0') error(_("Junk at end of arguments."));
  resolve_sal_pc(&sal);

  bool async = target_can_async_p();
  // A target that runs asynchronously lets proceed return while the program is still running, so
  // the breakpoints are tied to the end of the execution command instead of to this function.
  auto delete_later = [async](breakpoint* b) {
    return async ? make_exec_cleanup_delete_breakpoint(b) : make_cleanup_delete_breakpoint(b);
  };
  // Tied to the selected frame, the stop ignores a deeper recursive call that reaches the same
  // place; the null frame id accepts any frame.
  breakpoint* b = set_momentary_breakpoint(sal, anywhere ? null_frame_id : get_frame_id(frame), bp_until);
  // Taken at the first registration, so running the cleanups back to this point removes the
  // caller's breakpoint as well.
  cleanup* old_chain = delete_later(b);
  // Stops the program if the frame returns before reaching the place, which it might otherwise
  // never do.
  if (prev_frame != nullptr) {
    symtab_and_line caller = find_pc_line(get_frame_pc(prev_frame), 0);
    // find_pc_line gives the start of the line, but execution comes back in the middle of it, just
    // after the call.
    caller.pc = get_frame_pc(prev_frame);
    delete_later(set_momentary_breakpoint(caller, get_frame_id(prev_frame), bp_until));
  }
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  if (!async) do_cleanups(old_chain);
}
