// Collection lists: the registers, memory ranges and agent expressions that a
// tracepoint's actions ask for, their sorting and merging, and their text form in the
// "QTDP" packets.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/user_regs.h"
#include "dorv/ax/ax.h"
#include "dorv/ax/ax_dorv.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/tracepoint/tracepoint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/regcache.h"
#include "dorv/value/value.h"

// What to collect when the tracepoint is hit. Both lists are shared by all tracepoints and hold
// the result of the latest encode_actions call, which empties them before filling them.
collection_list tracepoint_list;
// What to collect at the steps that follow, filled from the lines between while-stepping and its
// "end".
collection_list stepping_list;

namespace {

// The type's length, typedefs resolved.
long symbol_length(symbol* sym) { return static_cast<long>(TYPE_LENGTH(check_typedef(sym->type))); }

// The registers an expression's code reads join the list.
void add_aexpr_registers(collection_list* collect, agent_expr* aexpr) {
  agent_reqs reqs{};
  ax_reqs(aexpr, &reqs);
  // Bit ndx2 of byte ndx1 stands for register ndx1 * 8 + ndx2, so bit 3 of byte 2 is register 19.
  // add_register uses the same layout.
  for (int ndx1 = 0; ndx1 < reqs.reg_mask_len; ndx1++) {
    QUIT;
    for (int ndx2 = 0; ndx2 < 8; ndx2++)
      if (reqs.reg_mask[ndx1] & (1 << ndx2)) add_register(collect, static_cast<unsigned>(ndx1 * 8 + ndx2));
  }
  xfree(reqs.reg_mask);
}

// A symbol whose location is computed is collected by code the agent runs: the code finds
// the variable and records its bytes (or the register holding it).
void collect_computed_symbol(collection_list* collect, symbol* sym, CORE_ADDR scope) {
  agent_expr* aexpr = new_agent_expr(scope);
  cleanup* old_chain = make_cleanup_free_agent_expr(aexpr);
  int saved_kludge = trace_kludge;
  // The switch is global to the code generator, so it is raised around the generation of this one
  // variable's code and then put back to its earlier value.
  trace_kludge = 1;
  agent_value value{};
  gen_var_ref(aexpr, &value, sym);
  gen_traced_pop(aexpr, &value);
  ax_simple(aexpr, aop_end);
  trace_kludge = saved_kludge;
  check_collection_expr(aexpr);
  // Up to here the cleanup owns the code, so a failed check frees it. From here it belongs to the
  // collection list, and clear_collection_list frees it.
  discard_cleanups(old_chain);
  if (info_verbose) printf_filtered("LOC_COMPUTED %s: collect %ld bytes by agent code.\n", SYMBOL_PRINT_NAME(sym),
                                    symbol_length(sym));
  add_aexpr(collect, aexpr);
  add_aexpr_registers(collect, aexpr);
}

// The code address the symbols being collected are seen from.
CORE_ADDR collection_scope = 0;

}  // namespace

// Frees the expressions but keeps both arrays and their sizes, so the next tracepoint reuses the
// space. Ranges own nothing, and resetting their count is enough.
void clear_collection_list(collection_list* list) {
  list->next_memrange = 0;
  for (long ndx = 0; ndx < list->next_aexpr_elt; ndx++) {
    free_agent_expr(list->aexpr_list[ndx]);
    list->aexpr_list[ndx] = nullptr;
  }
  list->next_aexpr_elt = 0;
  memset(list->regs_mask, 0, sizeof list->regs_mask);
}

// Sets one bit, so adding a register twice changes nothing. Register 19 goes to byte 2 as the
// value 0x08. A negative number converted by a caller becomes a huge unsigned one and is stopped
// by the range check.
void add_register(collection_list* collection, unsigned int regno) {
  if (info_verbose) printf_filtered("collect register %d\n", regno);
  if (regno >= 8 * sizeof collection->regs_mask)
    error(_("Internal: register number %d too large for tracepoint"), regno);
  collection->regs_mask[regno / 8] |= static_cast<unsigned char>(1 << (regno % 8));
}

// A type of -1 makes base an absolute address; any other type is a register number and base an
// offset from that register's value. The end is exclusive: base 0x100 with length 4 ends at 0x104.
void add_memrange(collection_list* memranges, int type, CORE_ADDR base, unsigned long len) {
  if (info_verbose) {
    printf_filtered("(%d,", type);
    printf_filtered("%s", phex(base, 4));
    printf_filtered(",%ld)\n", static_cast<long>(len));
  }
  // The array starts at 128 entries and doubles when full. Growing may move it, so a pointer to an
  // entry must not be held across a call.
  if (memranges->next_memrange >= memranges->listsize) {
    memranges->listsize = memranges->listsize > 0 ? memranges->listsize * 2 : 128;
    memranges->list =
        static_cast<memrange*>(xrealloc(memranges->list, sizeof(memrange) * static_cast<size_t>(memranges->listsize)));
  }
  memrange* m = &memranges->list[memranges->next_memrange++];
  m->type = type;
  m->start = base;
  m->end = base + len;
  // The base register is collected too, so that the address of the recorded bytes can be worked
  // out from the frame's own data.
  if (type != -1) add_register(memranges, static_cast<unsigned>(type));
}

// Takes over ownership of the expression: the caller must drop its own cleanup first, or the code
// would be freed twice.
void add_aexpr(collection_list* collect, agent_expr* aexpr) {
  if (collect->next_aexpr_elt >= collect->aexpr_listsize) {
    collect->aexpr_listsize = collect->aexpr_listsize > 0 ? collect->aexpr_listsize * 2 : 128;
    collect->aexpr_list = static_cast<agent_expr**>(
        xrealloc(collect->aexpr_list, sizeof(agent_expr*) * static_cast<size_t>(collect->aexpr_listsize)));
  }
  collect->aexpr_list[collect->next_aexpr_elt++] = aexpr;
}

// Turns a symbol's storage class into a register, a memory range or agent code. A class that
// cannot be collected prints a message and returns, so the remaining items are still handled. The
// frame register and offset matter just for variables stored relative to the frame. For a computed
// symbol collection_scope must already be set.
void collect_symbol(collection_list* collect, symbol* sym, long frame_regno, long frame_offset) {
  long len = symbol_length(sym);
  const char* name = SYMBOL_PRINT_NAME(sym);
  switch (SYMBOL_CLASS(sym)) {
    default:
      printf_filtered("%s: don't know symbol class %d\n", name, SYMBOL_CLASS(sym));
      break;
    case LOC_CONST:
      printf_filtered("constant %s (value %ld) will not be collected.\n", name,
                      static_cast<long>(sym->ginfo.value.ivalue));
      break;
    case LOC_STATIC: {
      CORE_ADDR offset = sym->ginfo.value.address;
      if (info_verbose) printf_filtered("LOC_STATIC %s: collect %ld bytes at %s.\n", name, len, paddress(offset));
      add_memrange(collect, -1, offset, static_cast<unsigned long>(len));
      break;
    }
    case LOC_REGISTER:
    case LOC_REGPARM: {
      int reg = static_cast<int>(sym->ginfo.value.ivalue);
      if (info_verbose) printf_filtered("LOC_REG[parm] %s: ", name);
      add_register(collect, static_cast<unsigned>(reg));
      // A floating value longer than its register spans the next one too.
      type* t = check_typedef(sym->type);
      // With 4-byte registers, an 8-byte floating value in register 10 adds registers 10 and 11.
      // At most one extra register is added.
      if (TYPE_CODE(t) == TYPE_CODE_FLT &&
          len > static_cast<long>(register_size(current_dorvarch, reg)))
        add_register(collect, static_cast<unsigned>(reg + 1));
      break;
    }
    case LOC_REF_ARG:
      printf_filtered("Sorry, don't know how to do LOC_REF_ARG yet.\n");
      printf_filtered("       (will not collect %s)\n", name);
      break;
    case LOC_ARG:
    case LOC_LOCAL:
    case LOC_LOCAL_ARG: {
      // The symbol's offset counts from the frame, whose own offset from the register is added: 8
      // and -20 give -12. The negative result is kept in an unsigned address, which is why
      // memrange_cmp reads register offsets as signed.
      CORE_ADDR offset = static_cast<CORE_ADDR>(frame_offset + sym->ginfo.value.ivalue);
      if (info_verbose) {
        printf_filtered("LOC_LOCAL %s: Collect %ld bytes at offset ", name, len);
        printf_filtered("%s", phex(offset, 4));
        printf_filtered(" from frame ptr reg %ld\n", frame_regno);
      }
      add_memrange(collect, static_cast<int>(frame_regno), offset, static_cast<unsigned long>(len));
      break;
    }
    case LOC_REGPARM_ADDR: {
      // The register holds the argument's address, not its value, so the bytes wanted start at
      // offset 0 from it.
      int reg = static_cast<int>(sym->ginfo.value.ivalue);
      if (info_verbose) {
        printf_filtered("LOC_REGPARM_ADDR %s: Collect %ld bytes at offset ", name, len);
        printf_filtered("%s", phex(0, 4));
        printf_filtered(" from reg %d\n", reg);
      }
      add_memrange(collect, reg, 0, static_cast<unsigned long>(len));
      break;
    }
    case LOC_BASEREG:
    case LOC_BASEREG_ARG: {
      // The symbol names its own base register, so the frame register and offset passed in play no
      // part.
      int reg = sym->basereg;
      CORE_ADDR offset = static_cast<CORE_ADDR>(sym->ginfo.value.ivalue);
      if (info_verbose) {
        printf_filtered("LOC_BASEREG %s: collect %ld bytes at offset ", name, len);
        printf_filtered("%s", phex(offset, 4));
        printf_filtered(" from basereg %d\n", reg);
      }
      add_memrange(collect, reg, offset, static_cast<unsigned long>(len));
      break;
    }
    case LOC_UNRESOLVED:
      printf_filtered("Don't know LOC_UNRESOLVED %s\n", name);
      break;
    case LOC_OPTIMIZED_OUT:
      printf_filtered("%s has been optimized out of existence.\n", name);
      break;
    case LOC_COMPUTED:
    case LOC_COMPUTED_ARG:
      collect_computed_symbol(collect, sym, collection_scope);
      break;
  }
}

// Walks outward from the innermost block at pc and collects arguments when type is 'A' and locals
// otherwise. The scope is set for symbols whose location is computed, and the cleanup restores it
// even when one of them raises an error.
void add_local_symbols(collection_list* collect, CORE_ADDR pc, long frame_regno, long frame_offset, int type) {
  CORE_ADDR saved_scope = collection_scope;
  collection_scope = pc;
  cleanup* old_chain = make_cleanup([](void* saved) { collection_scope = *static_cast<CORE_ADDR*>(saved); },
                                    &saved_scope);
  int count = 0;
  const block* b = block_for_pc(pc);
  while (b != nullptr) {
    QUIT;
    dict_iterator iter;
    for (symbol* sym = dict_iterator_first(b->dict, &iter); sym != nullptr; sym = dict_iterator_next(&iter)) {
      bool is_arg;
      switch (SYMBOL_CLASS(sym)) {
        case LOC_LOCAL:
        case LOC_STATIC:
        case LOC_REGISTER:
        case LOC_BASEREG:
        case LOC_COMPUTED:
          is_arg = false;
          break;
        case LOC_ARG:
        case LOC_LOCAL_ARG:
        case LOC_REF_ARG:
        case LOC_REGPARM:
        case LOC_REGPARM_ADDR:
        case LOC_BASEREG_ARG:
        case LOC_COMPUTED_ARG:
          is_arg = true;
          break;
        default:
          // A class not listed above, such as LOC_CONST, is warned about and treated as a local.
          // When locals are wanted it still reaches collect_symbol, which prints its own message,
          // and it counts as found.
          warning(_("don't know how to trace local symbol %s"), SYMBOL_PRINT_NAME(sym));
          is_arg = false;
          break;
      }
      if (is_arg != (type == 'A')) continue;
      count++;
      collect_symbol(collect, sym, frame_regno, frame_offset);
    }
    // The block that carries the function is the function's outermost one. Stopping after it, not
    // before, includes the symbols held there but leaves out file-level and global ones.
    if (b->function != nullptr) break;
    b = b->superblock;
  }
  if (count == 0) warning(_("No %s found in scope."), type == 'L' ? "locals" : "args");
  // The cleanup holds a pointer to the local saved_scope, so it must run before this function
  // returns.
  do_cleanups(old_chain);
}

// Orders by type first, which puts absolute ranges (-1) ahead of register ones and keeps ranges
// with the same base together for merging. The end is not compared, so two ranges with equal
// starts count as equal whatever their lengths.
int memrange_cmp(const memrange* a, const memrange* b) {
  if (a->type < b->type) return -1;
  if (a->type > b->type) return 1;
  if (a->type == -1) {
    if (a->start < b->start) return -1;
    if (a->start > b->start) return 1;
  } else {
    // Offsets from a register may be negative.
    auto sa = static_cast<int32_t>(a->start), sb = static_cast<int32_t>(b->start);
    // Read as signed, 0xfffffff8 is -8 and sorts before 4; compared as unsigned it would come last
    // and miss its neighbours.
    if (sa < sb) return -1;
    if (sa > sb) return 1;
  }
  return 0;
}

namespace {

// Whether NEXT (sorted after CURRENT) starts at most 16 bytes past CURRENT's end.
bool starts_near(const memrange& current, const memrange& next) {
  // The overlap test has to come first: with an end of 0x1010 and a next start of 0x1008 the
  // unsigned difference would wrap to a huge number and the ranges would stay apart.
  if (current.type == -1) return next.start <= current.end || next.start - current.end <= 16;
  // Signed arithmetic makes an overlap a negative distance, so one comparison covers both cases.
  return static_cast<int32_t>(next.start) - static_cast<int32_t>(current.end) <= 16;
}

}  // namespace

// Joins ranges that overlap or lie close together, so fewer items are sent at the price of
// collecting the gaps. Absolute ranges 0x100-0x104 and 0x110-0x118 are 12 bytes apart and become
// 0x100-0x118.
void memrange_sortmerge(collection_list* memranges) {
  if (memranges->next_memrange <= 0) return;
  memrange* list = memranges->list;
  // The merge below compares each range with the latest merged one alone, so it depends on this
  // order.
  std::stable_sort(list, list + memranges->next_memrange,
                   [](const memrange& a, const memrange& b) { return memrange_cmp(&a, &b) < 0; });
  // Index a is the last merged range and b the next one to read. Since a never passes b, writing
  // to list[a] cannot overwrite a range not yet read.
  long a = 0;
  for (long b = 1; b < memranges->next_memrange; b++) {
    if (list[a].type == list[b].type && starts_near(list[a], list[b])) {
      // A range lying wholly inside the current one must not shorten it.
      if (list[a].end < list[b].end) list[a].end = list[b].end;
      continue;
    }
    a++;
    if (a != b) list[a] = list[b];
  }
  memranges->next_memrange = a + 1;
}

// Writes two lower-case digits a byte, high half first, and a terminator, so buf needs 2 * count +
// 1 characters.
void mem2hex(const unsigned char* mem, char* buf, int count) {
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < count; i++) {
    *buf++ = digits[(mem[i] >> 4) & 0xf];
    *buf++ = digits[mem[i] & 0xf];
  }
  *buf = '\0';
}

// Returns a null-terminated array of strings that the caller releases with free_actions_list, or
// null when the list asks for nothing. The register mask gets a string of its own at the front;
// ranges and expressions share the strings after it.
char** stringify_collection_list(collection_list* list, char* string) {
  (void)string;
  // An upper bound: each range or expression starts at most one new string, and there is room
  // besides for the registers and the closing null.
  long count = 1 + 1 + list->next_memrange + list->next_aexpr_elt + 1;
  auto** str_list = static_cast<char**>(xmalloc(sizeof(char*) * static_cast<size_t>(count)));
  int ndx = 0;

  // Finds the highest byte in use so that leading zero bytes are left out. The search stops at
  // byte 0, which is why the byte is tested again below.
  int i = static_cast<int>(sizeof list->regs_mask) - 1;
  while (i > 0 && list->regs_mask[i] == 0) i--;
  if (list->regs_mask[i] != 0) {
    std::string regs = "R";
    if (info_verbose) printf_filtered("\nCollecting registers (mask): 0x");
    // The highest byte is written first: registers 0 and 9 set byte 0 to 01 and byte 1 to 02,
    // giving "R0201".
    for (; i >= 0; i--) {
      QUIT;
      char two[3];
      snprintf(two, sizeof two, "%02X", list->regs_mask[i]);
      if (info_verbose) printf_filtered("%s", two);
      regs += two;
    }
    str_list[ndx++] = xstrdup(regs.c_str());
  }
  if (info_verbose) printf_filtered("\n");
  if (list->next_memrange > 0 && info_verbose) printf_filtered("Collecting memranges: \n");

  // Items join one string until the next would take it past the limit.
  std::string current;
  auto begin_item = [&](size_t item_length) {
    // An item longer than the limit is not split but gets a string to itself, because an empty
    // string is never closed.
    if (!current.empty() && current.size() + item_length > MAX_AGENT_EXPR_LEN) {
      str_list[ndx++] = xstrdup(current.c_str());
      current.clear();
    }
  };
  for (long m = 0; m < list->next_memrange; m++) {
    QUIT;
    const memrange& r = list->list[m];
    long length = static_cast<long>(r.end - r.start);
    if (info_verbose) printf_filtered("(%d, %s, %ld)\n", r.type, phex(r.start, 4), length);
    begin_item(27);
    char item[64];
    // The absolute marker is spelled out because %X would print -1 as FFFFFFFF. For register 11
    // and 16 bytes the item starts with "MB," and ends with ",10".
    if (r.type == -1)
      snprintf(item, sizeof item, "M-1,%s,%lX", phex(r.start, 4), length);
    else
      snprintf(item, sizeof item, "M%X,%s,%lX", static_cast<unsigned>(r.type), phex(r.start, 4), length);
    current += item;
  }
  for (long x = 0; x < list->next_aexpr_elt; x++) {
    QUIT;
    agent_expr* aexpr = list->aexpr_list[x];
    // The 10 covers the X, eight length digits and the comma; each code byte then takes two
    // digits. Three bytes of code make 16 characters.
    begin_item(10 + 2 * static_cast<size_t>(aexpr->len));
    char header[16];
    snprintf(header, sizeof header, "X%08X,", static_cast<unsigned>(aexpr->len));
    current += header;
    // The extra character takes the terminator that mem2hex writes. It is popped afterwards, or it
    // would end up inside the joined string and cut it short when copied.
    std::string hex(2 * static_cast<size_t>(aexpr->len) + 1, '\0');
    mem2hex(aexpr->buf, hex.data(), aexpr->len);
    hex.pop_back();
    current += hex;
  }
  if (!current.empty()) str_list[ndx++] = xstrdup(current.c_str());
  str_list[ndx] = nullptr;
  if (ndx == 0) {
    xfree(str_list);
    return nullptr;
  }
  return str_list;
}

// Relies on the closing null to find the end, and accepts the null that stands for an empty
// collection.
void free_actions_list(char** actions_list) {
  if (actions_list == nullptr) return;
  for (char** p = actions_list; *p != nullptr; p++) xfree(*p);
  xfree(actions_list);
}

namespace {

// One collect item of a stored action line, at *cursor; the cursor moves past it.
void encode_collect_item(char** cursor, tracepoint* t, collection_list* collect, long frame_reg,
                         long frame_offset) {
  char* p = *cursor;
  int keyword = collect_keyword(p);
  if (keyword != 0) {
    if (keyword == 'R') {
      for (int i = 0; i < dorvarch_num_regs(current_dorvarch); i++) add_register(collect, static_cast<unsigned>(i));
    } else {
      // The keyword letter serves directly as the type argument, 'A' or 'L'.
      add_local_symbols(collect, t->address, frame_reg, frame_offset, keyword);
    }
    char* comma = strchr(p, ',');
    *cursor = comma != nullptr ? comma : p + strlen(p);
    return;
  }
  expression* exp = parse_exp_1(&p, block_for_pc(t->address), 1);
  *cursor = p;
  cleanup* old_chain = make_cleanup_free_expression(exp);
  // Plain registers, typed memory and bare variables go straight into the lists, where they can be
  // merged; any other expression becomes agent code.
  switch (exp->elts[0].opcode) {
    case OP_REGISTER: {
      const char* name = &exp->elts[2].string[0];
      int regno = user_reg_map_name_to_regnum(current_dorvarch, name, static_cast<int>(strlen(name)));
      if (regno == -1) internal_error(__FILE__, __LINE__, _("Register $%s not available"), name);
      if (info_verbose) printf_filtered("OP_REGISTER: ");
      add_register(collect, static_cast<unsigned>(regno));
      break;
    }
    case UNOP_MEMVAL: {
      // The address is worked out now, in the debugger, so the range stays fixed even if the
      // values it was computed from differ when the tracepoint is hit.
      value* tempval = evaluate_expression(exp);
      CORE_ADDR addr = VALUE_ADDRESS(tempval) + static_cast<CORE_ADDR>(value_offset(tempval));
      long len = static_cast<long>(TYPE_LENGTH(check_typedef(exp->elts[1].type)));
      add_memrange(collect, -1, addr, static_cast<unsigned long>(len));
      break;
    }
    case OP_VAR_VALUE:
      // collect_symbol reads this scope when the variable's location has to be computed by agent
      // code.
      collection_scope = t->address;
      collect_symbol(collect, exp->elts[2].symbol, frame_reg, frame_offset);
      break;
    default: {
      agent_expr* aexpr = gen_trace_for_expr(t->address, exp);
      cleanup* aexpr_chain = make_cleanup_free_agent_expr(aexpr);
      check_collection_expr(aexpr);
      discard_cleanups(aexpr_chain);
      add_aexpr(collect, aexpr);
      add_aexpr_registers(collect, aexpr);
      break;
    }
  }
  do_cleanups(old_chain);
}

}  // namespace

// Rebuilds both lists from the stored lines and returns their string forms, either of which may be
// null. The caller releases each with free_actions_list. Clearing the lists first also frees the
// expressions of the previously encoded tracepoint.
void encode_actions(tracepoint* t, char*** tdp_actions, char*** stepping_actions) {
  clear_collection_list(&tracepoint_list);
  clear_collection_list(&stepping_list);
  *tdp_actions = nullptr;
  *stepping_actions = nullptr;

  int frame_reg = 0;
  LONGEST frame_offset = 0;
  dorvarch_virtual_frame_pointer(current_dorvarch, t->address, &frame_reg, &frame_offset);

  // Points at the list now being filled. For "collect a", "while-stepping 5", "collect b", "end",
  // "end", a goes to tracepoint_list and b to stepping_list; the first "end" switches back and the
  // second stops the loop.
  collection_list* collect = &tracepoint_list;
  for (action_line* action = t->actions; action != nullptr; action = action->next) {
    QUIT;
    char* action_exp = action->action;
    while (isspace(static_cast<unsigned char>(*action_exp))) action_exp++;
    if (*action_exp == '#') continue;
    cmd_list_element* cmd = lookup_action_command(&action_exp);
    if (cmd == nullptr) error(_("Bad action list item: %s"), action->action);

    if (cmd_cfunc_eq(cmd, collect_pseudocommand)) {
      do {
        QUIT;
        while (isspace(static_cast<unsigned char>(*action_exp))) action_exp++;
        encode_collect_item(&action_exp, t, collect, frame_reg, static_cast<long>(frame_offset));
      } while (*action_exp++ == ',');
    } else if (cmd_cfunc_eq(cmd, while_stepping_pseudocommand)) {
      collect = &stepping_list;
    } else if (cmd_cfunc_eq(cmd, end_actions_pseudocommand)) {
      if (collect == &stepping_list)
        collect = &tracepoint_list;
      else
        break;
    }
  }
  // Merging must come before the strings are made, since they are written from the merged ranges.
  memrange_sortmerge(&tracepoint_list);
  memrange_sortmerge(&stepping_list);
  *tdp_actions = stringify_collection_list(&tracepoint_list, nullptr);
  *stepping_actions = stringify_collection_list(&stepping_list, nullptr);
}
