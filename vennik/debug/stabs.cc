// The stabs state machine: compilation units from N_SO, functions, blocks, header files
// with their type vectors, line numbers, and locals held back to the next block boundary.
#include "vennik/debug/stabs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/target.h"
#include "zel/zel.h"

// Turns stabs, one at a time and in file order, into calls that build the debugging model.
// stab_reader_start sets up the state, stab_reader_parse handles units, blocks, headers and lines
// itself and gives symbol strings to parse_stab_string, and stab_reader_finish must come last to
// close an open function and settle tags never defined. The stab_reader carries everything between
// stabs: the type vectors by file number, the locals waiting for a block boundary, the tags
// waiting for a definition and the offsets added to addresses. It lives in the model's arena, as
// do the slots that indirect types point into.
void stab_complain_bad(const char* text) { fprintf(stderr, "Bad stab: %s\n", text); }

void stab_warn(const char* message, const char* text) {
  fprintf(stderr, "Warning: %s: %s\n", message, text);
}

char* stab_savestring(debug_model* m, const char* p, size_t len) { return m->arena.copy(p, len); }

// Reads a decimal, octal or hexadecimal number as C spells it and moves *pp past it. Without
// digits *pp stays put and the result is 0. A number over 32 bits is passed over in full but also
// gives 0, reported through poverflow or, when that is null, by a warning.
debug_saddr stab_parse_number(const char** pp, bool* poverflow) {
  if (poverflow) *poverflow = false;
  const char* orig = *pp;
  const char* p = *pp;
  bool neg = false;
  if (*p == '-') {
    neg = true;
    ++p;
  }
  unsigned base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  const char* digits = p;
  uint64_t v = 0;
  bool overflow = false;
  for (;; ++p) {
    unsigned d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    // A digit too large for the base ends the number: "019" reads as octal 1 and leaves *pp at the
    // 9.
    if (d >= base) break;
    v = v * base + d;
    // Holding v at the 32-bit limit keeps the next multiplication within 64 bits, however many
    // digits follow.
    if (v > 0xffffffffu) {
      overflow = true;
      v = 0xffffffffu;
    }
  }
  if (p == digits && base == 16) p = digits - 1;  // "0x" alone reads as the 0
  if (p == digits && base != 16) {
    *pp = orig;
    return 0;
  }
  *pp = p;
  if (overflow) {
    if (poverflow) *poverflow = true;
    else stab_warn("numeric overflow", orig);
    return 0;
  }
  uint32_t u = static_cast<uint32_t>(v);
  // The negation wraps in 32 bits, so "-1" becomes 0xffffffff before the cast.
  if (neg) u = 0u - u;
  return static_cast<debug_saddr>(u);
}

// Reads either spelling of a type number: "5" gives file 0, index 5, and "(2,7)" gives file 2,
// index 7. A missing comma or parenthesis is reported with the text from the opening parenthesis
// on.
bool stab_parse_type_number(const char** pp, int typenums[2]) {
  const char* orig = *pp;
  if (**pp != '(') {
    typenums[0] = 0;
    typenums[1] = stab_parse_number(pp, nullptr);
    return true;
  }
  ++*pp;
  typenums[0] = stab_parse_number(pp, nullptr);
  if (**pp != ',') {
    stab_complain_bad(orig);
    return false;
  }
  ++*pp;
  typenums[1] = stab_parse_number(pp, nullptr);
  if (**pp != ')') {
    stab_complain_bad(orig);
    return false;
  }
  ++*pp;
  return true;
}

namespace {

// Adds the vector for the next file number, a new empty one when types is null. The table grows
// 10, 20, 40; just the pointers are copied, so slots inside the vectors keep their addresses.
void push_file_types(debug_model* m, stab_reader* r, stab_type_vector* types) {
  if (r->files == r->file_types_room) {
    int room = r->file_types_room ? 2 * r->file_types_room : 10;
    auto** grown = m->arena.array<stab_type_vector*>(room);
    for (int i = 0; i < r->files; ++i) grown[i] = r->file_types[i];
    r->file_types = grown;
    r->file_types_room = room;
  }
  r->file_types[r->files++] = types ? types : m->arena.make<stab_type_vector>();
}

// The list is built at its head, so the variables are recorded newest first.
bool record_pending(debug_model* m, stab_reader* r) {
  for (stab_pending_var* v = r->pending; v; v = v->next)
    if (!debug_record_variable(m, v->name, v->type, v->kind, v->val)) return false;
  r->pending = nullptr;
  return true;
}

bool end_function(debug_model* m, stab_reader* r, debug_addr addr) {
  // Locals still held belong to this function, so they must be recorded while it is open.
  if (!record_pending(m, r)) return false;
  if (!debug_end_function(m, addr)) return false;
  r->within_function = false;
  // All ones means that no end address is known.
  r->function_end = ~debug_addr{0};
  return true;
}

bool record_variable(debug_model* m, stab_reader* r, const char* name, debug_type* type,
                     debug_var_kind kind, debug_addr val) {
  // Globals, statics and variables outside a function are recorded at once, and so is everything
  // in a unit with a foreign N_OPT marker and no gcc one. The others wait, because their stabs
  // come before the N_LBRAC of the block they belong to.
  if (kind == DEBUG_GLOBAL || kind == DEBUG_STATIC || !r->within_function ||
      (r->gcc_compiled == 0 && r->n_opt_found))
    return debug_record_variable(m, name, type, kind, val);
  auto* v = m->arena.make<stab_pending_var>();
  *v = {r->pending, name, type, kind, val};
  r->pending = v;
  return true;
}

// The value of a global from the symbol table: the symbol of that name, less the target's
// leading character, at its section's address.
debug_addr global_value(stab_reader* r, const char* name, debug_addr value) {
  if (r->syms == nullptr || name == nullptr) return value;
  char lead = r->file->target->symbol_leading_char;
  for (long i = 0; i < r->symcount && r->syms[i]; ++i) {
    const char* s = r->syms[i]->name;
    if (s == nullptr) continue;
    // With a leading '_', the symbol "_count" matches the stab name "count"; a symbol without the
    // prefix is compared as it stands. When nothing matches, the stab's own value is returned.
    if (lead != 0 && *s == lead) ++s;
    if (std::strcmp(s, name) == 0) return r->syms[i]->value + r->syms[i]->section->vma;
  }
  return value;
}

// Each further type introduced by ';' is parsed (it may define types) and dropped.
bool skip_further_types(debug_model* m, stab_reader* r, const char** pp) {
  while (**pp == ';') {
    ++*pp;
    if (stab_parse_type(m, r, nullptr, pp, nullptr) == nullptr) return false;
  }
  return true;
}

bool parse_stab_string(debug_model* m, stab_reader* r, int stabtype, int desc, debug_addr value,
                       const char* string) {
  const char* p = std::strchr(string, ':');
  // A string without a colon describes no symbol and is accepted without effect.
  if (p == nullptr) return true;
  // A double colon is part of a C++ name: in "A::b:F1" the search moves on to the colon before F.
  while (p[1] == ':') {
    p = std::strchr(p + 2, ':');
    if (p == nullptr) {
      stab_complain_bad(string);
      return false;
    }
  }
  // Stays null for an empty name, a single space and the '$' names not translated below; cases 't'
  // and 'T' then parse the type without naming it.
  const char* name = nullptr;
  if (*string == '$') {
    switch (string[1]) {
      case 't': name = "this"; break;
      case 'e': name = "eh_throw"; break;
      case 'v':
      case '_':
      case 'X': break;
      default: stab_warn("unknown C++ encoded name", string); break;
    }
  } else if (p != string && !(p == string + 1 && *string == ' ')) {
    name = stab_savestring(m, string, p - string);
  }
  ++p;
  char type = *p;
  // With no letter after the colon the symbol is a local, and p stays put because the character
  // already belongs to the type: "i:1" is parsed from the 1, while "i:r1" takes the r first.
  if ((type >= '0' && type <= '9') || type == '(' || type == '-')
    type = 'l';
  else if (type != '\0')
    ++p;
  debug_type* dtype;
  debug_type** slot = nullptr;
  switch (type) {
    case 'c': {
      // A constant is "c=" and a kind letter: "c=i42" records the integer 42, "c=r" is followed by
      // a real number, and "c=e" by a type, a comma and the value.
      if (*p != '=') {
        stab_complain_bad(string);
        return false;
      }
      ++p;
      switch (*p++) {
        case 'r':
          return debug_record_float_const(m, name, std::strtod(p, nullptr));
        case 'i':
          return debug_record_int_const(m, name, static_cast<debug_addr>(std::strtol(p, nullptr, 10)));
        case 'e': {
          dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
          if (dtype == nullptr) return false;
          if (*p != ',') {
            stab_complain_bad(string);
            return false;
          }
          return debug_record_typed_const(m, name, dtype,
                                          static_cast<debug_addr>(std::strtol(p + 1, nullptr, 10)));
        }
        default:
          stab_complain_bad(string);
          return false;
      }
    }
    case 'C':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return debug_record_label(m, name, dtype, value);
    case 'f':
    case 'F':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      // 'F' is a global function and 'f' one local to its file.
      if (!debug_record_function(m, name, dtype, type == 'F', value)) return false;
      return skip_further_types(m, r, &p);
    case 'G':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      // The stab of a global does not carry its address, so that is looked up among the symbols.
      return debug_record_variable(m, name, dtype, DEBUG_GLOBAL, global_value(r, name, value));
    case 'l':
    case 's':
    case 'X':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return record_variable(m, r, name, dtype, DEBUG_LOCAL, value);
    case 'p':
      // After "pF" comes the result type of a function, and the parameter is a pointer to that
      // function: "pF1" points to a function returning type 1.
      if (*p != 'F') {
        dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
        if (dtype == nullptr) return false;
        return debug_record_parameter(m, name, dtype, DEBUG_PARM_STACK, value);
      }
      ++p;
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      dtype = debug_make_pointer_type(m, debug_make_function_type(m, dtype, nullptr, false));
      return debug_record_parameter(m, name, dtype, DEBUG_PARM_STACK, value);
    case 'P':
      // On an N_FUN stab 'P' describes a prototype: its types are parsed for what they define, and
      // no parameter is recorded. On other stabs it is a register parameter like 'R'.
      if (stabtype == N_FUN) {
        dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
        if (dtype == nullptr) return false;
        return skip_further_types(m, r, &p);
      }
      [[fallthrough]];
    case 'R':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return debug_record_parameter(m, name, dtype, DEBUG_PARM_REG, value);
    case 'v':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return debug_record_parameter(m, name, dtype, DEBUG_PARM_REFERENCE, value);
    case 'a':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return debug_record_parameter(m, name, dtype, DEBUG_PARM_REF_REG, value);
    case 'r':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return record_variable(m, r, name, dtype, DEBUG_REGISTER, value);
    case 'S':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      return debug_record_variable(m, name, dtype, DEBUG_STATIC, value);
    case 'V':
      dtype = stab_parse_type(m, r, nullptr, &p, nullptr);
      if (dtype == nullptr) return false;
      // Unlike 'S', a static inside a function may be held back, so that it lands in its own
      // block.
      return record_variable(m, r, name, dtype, DEBUG_LOCAL_STATIC, value);
    case 't':
      dtype = stab_parse_type(m, r, name, &p, &slot);
      if (dtype == nullptr) return false;
      if (name == nullptr) return true;
      dtype = debug_name_type(m, name, dtype);
      if (dtype == nullptr) return false;
      // The slot of the type number now holds the named type, so later references by number show
      // the name.
      if (slot != nullptr) *slot = dtype;
      return true;
    case 'T': {
      // "Tt" makes the name both a tag and a typedef, as C++ classes need.
      bool also_typedef = *p == 't';
      if (also_typedef) ++p;
      dtype = stab_parse_type(m, r, name, &p, &slot);
      if (dtype == nullptr) return false;
      if (name == nullptr) return true;
      bool self_crossref = r->self_crossref;
      dtype = debug_tag_type(m, name, dtype);
      if (dtype == nullptr) return false;
      if (slot != nullptr) *slot = dtype;
      // With self_crossref set the tag stays on the list, and stab_reader_finish settles it.
      if (!self_crossref) {
        // Filling the slot resolves the indirect type handed out for earlier references to this
        // tag. Unlinking it keeps stab_reader_finish from replacing the definition with an
        // undefined type.
        for (stab_tag** t = &r->tags; *t; t = &(*t)->next)
          if ((*t)->name[0] == name[0] && std::strcmp((*t)->name, name) == 0) {
            (*t)->slot = dtype;
            *t = (*t)->next;
            break;
          }
      }
      if (also_typedef) {
        dtype = debug_name_type(m, name, dtype);
        if (dtype == nullptr) return false;
        if (slot != nullptr) *slot = dtype;
      }
      return true;
    }
    default:
      stab_complain_bad(string);
      return false;
  }
}

}  // namespace

stab_reader* stab_reader_start(debug_model* m, zel* file, bool sections, zel_symbol** syms,
                               long symcount) {
  auto* r = m->arena.make<stab_reader>();
  r->file = file;
  r->sections = sections;
  r->syms = syms;
  r->symcount = symcount;
  // File number 0 must exist from the start, since a type number without parentheses refers to it.
  push_file_types(m, r, nullptr);
  r->function_end = ~debug_addr{0};
  return r;
}

bool stab_reader_parse(debug_model* m, stab_reader* r, int type, int desc, debug_addr value,
                       const char* string) {
  // A unit's name is held until a stab arrives that cannot extend it, because directory and file
  // may come as two N_SO stabs with the same value. Only then is the unit opened and the state of
  // the one before reset.
  if (r->so_string != nullptr && (type != N_SO || *string == '\0' || value != r->so_value)) {
    if (!debug_set_filename(m, r->so_string)) return false;
    r->main_filename = r->so_string;
    r->gcc_compiled = 0;
    r->n_opt_found = false;
    // Block addresses in a symbol table count from the start of the unit; those in stab sections
    // count from the function, so there this offset stays 0.
    if (!r->sections) r->file_start_offset = r->so_value;
    // The old vectors stay: indirect types point into them.
    r->files = 0;
    push_file_types(m, r, nullptr);
    r->so_string = nullptr;
  }
  // Such brackets are skipped at both the opening and the closing stab, which keeps the blocks
  // paired.
  bool foreign_block = r->n_opt_found && desc == 1;
  switch (type) {
    case N_FN_SEQ:
    case N_WARNING:
    case N_FN:
    case N_MAIN:
    case N_OBJ:
    case N_ENDM:
      return true;
    case N_LBRAC:
      if (foreign_block) return true;
      if (!r->within_function) {
        fprintf(stderr, "N_LBRAC not within function\n");
        return false;
      }
      // In a section, a function at 0x1000 and a value of 0x10 give 0x1010; function_start_offset
      // stays 0 for symbol table stabs.
      if (!debug_start_block(m, value + r->file_start_offset + r->function_start_offset))
        return false;
      // Runs after the block is opened, so that the locals whose stabs came before the bracket
      // fall inside it.
      if (!record_pending(m, r)) return false;
      ++r->block_depth;
      return true;
    case N_RBRAC:
      if (foreign_block) return true;
      // Runs before the block is closed, so that locals still held are not recorded in the
      // enclosing one.
      if (!record_pending(m, r)) return false;
      if (!debug_end_block(m, value + r->file_start_offset + r->function_start_offset))
        return false;
      if (--r->block_depth < 0) {
        fprintf(stderr, "Too many N_RBRACs\n");
        return false;
      }
      return true;
    case N_SO:
      if (r->within_function) {
        debug_addr end = value;
        // When another unit follows, the function ends at the lower address: value 0x200 with
        // function_end 0x180 gives 0x180. An empty N_SO gives the end itself.
        if (*string != '\0' && r->function_end != ~debug_addr{0} && r->function_end < end)
          end = r->function_end;
        if (!end_function(m, r, end)) return false;
      }
      if (*string == '\0') return true;
      // "/src/" followed by "a.c" joins to "/src/a.c", while a second name that starts with '/'
      // replaces the first.
      if (r->so_string == nullptr || *string == '/') {
        r->so_string = stab_savestring(m, string, std::strlen(string));
      } else {
        size_t a = std::strlen(r->so_string), b = std::strlen(string);
        char* joined = static_cast<char*>(m->arena.allocate(a + b + 1));
        std::memcpy(joined, r->so_string, a);
        std::memcpy(joined + a, string, b + 1);
        r->so_string = joined;
      }
      r->so_value = value;
      return true;
    case N_SOL:
      return debug_start_source(m, string);
    case N_BINCL: {
      auto* b = m->arena.make<stab_bincl_list>();
      // Just the pointer is kept, so the caller's string must live as long as the reader.
      b->name = string;
      b->hash = value;
      // Taken before the push below, this is the file number the header's own vector is about to
      // get.
      b->file = r->files;
      b->next_stack = r->bincl_stack;
      // The stack pairs this header with its N_EINCL; the list keeps it for a later N_EXCL, even
      // in another unit.
      r->bincl_stack = b;
      b->next_list = r->bincl_list;
      r->bincl_list = b;
      push_file_types(m, r, nullptr);
      return debug_start_source(m, string);
    }
    case N_EINCL:
      if (r->bincl_stack != nullptr) {
        stab_bincl_list* b = r->bincl_stack;
        r->bincl_stack = b->next_stack;
        // The vector is remembered for N_EXCL if the header defined types. The upper bound matters
        // because a new unit sets r->files back, while the stack is kept.
        if (b->file >= 0 && b->file < r->files && r->file_types[b->file]->head != nullptr)
          b->file_types = r->file_types[b->file];
      }
      // The source goes back to the including header, or to the unit's main file when none is
      // open.
      return debug_start_source(m, r->bincl_stack ? r->bincl_stack->name : r->main_filename);
    case N_EXCL: {
      // The header takes up a file number even when no match is found, so the numbers after it
      // still agree with the stabs.
      push_file_types(m, r, nullptr);
      for (stab_bincl_list* b = r->bincl_list; b; b = b->next_list)
        if (b->hash == value && std::strcmp(b->name, string) == 0) {
          // The unit shares the vector of the earlier inclusion, so its type numbers reach the
          // types defined there.
          if (b->file_types != nullptr) r->file_types[r->files - 1] = b->file_types;
          return true;
        }
      stab_warn("Undefined N_EXCL", string);
      return true;
    }
    // Line addresses inside a function are relative to it in stab sections, as block addresses
    // are.
    case N_SLINE:
      return debug_record_line(m, static_cast<unsigned>(desc),
                               value + (r->within_function ? r->function_start_offset : 0));
    case N_BCOMM:
      return debug_start_common_block(m, string);
    case N_ECOMM:
      return debug_end_common_block(m, string);
    case N_OPT:
      if (std::strcmp(string, "gcc2_compiled.") == 0)
        r->gcc_compiled = 2;
      else if (std::strcmp(string, "gcc_compiled.") == 0)
        r->gcc_compiled = 1;
      else
        r->n_opt_found = true;
      return true;
    case N_FUN:
      if (*string == '\0') {
        // An empty N_FUN closes the function. In sections its value is the function's size: start
        // 0x1000 and size 0x40 give 0x1040.
        if (r->within_function &&
            !end_function(m, r, value + (r->sections ? r->function_start_offset : 0)))
          return false;
        return true;
      }
      // A further N_FUN while a function is open bounds its end; the lowest such address is kept.
      if (r->within_function && (r->function_end == ~debug_addr{0} || value < r->function_end))
        r->function_end = value;
      [[fallthrough]];
    default: {
      // A function definition ends the function before it and starts its own offsets.
      const char* colon = std::strchr(string, ':');
      if (colon != nullptr && (colon[1] == 'f' || colon[1] == 'F')) {
        if (r->within_function) {
          debug_addr end = value;
          if (r->function_end != ~debug_addr{0} && r->function_end < end) end = r->function_end;
          if (!end_function(m, r, end)) return false;
        }
        // Set after the previous function has been ended, since the addresses that follow count
        // from this one.
        if (r->sections) r->function_start_offset = value;
        r->within_function = true;
      }
      return parse_stab_string(m, r, type, desc, value, string);
    }
  }
}

// The last function may have no end stab, in which case function_end is still all ones.
bool stab_reader_finish(debug_model* m, stab_reader* r) {
  if (r->within_function && !end_function(m, r, r->function_end)) return false;
  for (stab_tag* t = r->tags; t; t = t->next) {
    // A tag whose kind was never learned is taken for a struct.
    debug_type_kind kind = t->kind == DEBUG_KIND_ILLEGAL ? DEBUG_KIND_STRUCT : t->kind;
    t->slot = debug_make_undefined_type(m, t->name, kind);
    if (t->slot == nullptr) return false;
  }
  return true;
}

// Returns the address of the slot for a type number, adding empty blocks up to it, so a type can
// be referred to before it is defined. The address stays good: growing the table copies the
// pointers to the blocks and leaves the blocks in place.
debug_type** stab_find_slot(debug_model* m, stab_reader* r, const int typenums[2]) {
  int filenum = typenums[0], index = typenums[1];
  if (filenum < 0 || filenum >= r->files) {
    fprintf(stderr, "Type file number %d out of range\n", filenum);
    return nullptr;
  }
  // The upper limit keeps a corrupt index from adding blocks without bound.
  if (index < 0 || index > STAB_MAX_TYPE_INDEX) {
    fprintf(stderr, "Type index number %d out of range\n", index);
    return nullptr;
  }
  // Blocks are added at the end of the chain; the index reaches any of them at once.
  stab_type_vector* v = r->file_types[filenum];
  // If a block had 16 slots, index 35 would be slot 3 of block 2, and blocks 0 to 2 would be made
  // when absent.
  int block = index / STAB_TYPE_SLOTS;
  while (v->count <= block) {
    if (v->count == v->room) {
      int room = v->room ? 2 * v->room : 4;
      auto** grown = m->arena.array<stab_types*>(room);
      for (int i = 0; i < v->count; ++i) grown[i] = v->blocks[i];
      v->blocks = grown;
      v->room = room;
    }
    auto* t = m->arena.make<stab_types>();
    if (v->count == 0)
      v->head = t;
    else
      v->blocks[v->count - 1]->next = t;
    v->blocks[v->count++] = t;
  }
  return &v->blocks[block]->types[index % STAB_TYPE_SLOTS];
}

bool stab_record_type(debug_model* m, stab_reader* r, const int typenums[2], debug_type* type) {
  debug_type** slot = stab_find_slot(m, r, typenums);
  if (slot == nullptr) return false;
  *slot = type;
  return true;
}

// Finds a type by tag name: first among those defined in the model, then among the tags still
// waiting, so that repeated references share one entry. Otherwise it adds a waiting tag.
debug_type* stab_find_tagged_type(debug_model* m, stab_reader* r, const char* p, int len,
                                  debug_type_kind kind) {
  char* name = stab_savestring(m, p, len);
  if (debug_type* t = debug_find_tagged_type(m, name, DEBUG_KIND_ILLEGAL)) return t;
  for (stab_tag* t = r->tags; t; t = t->next)
    if (t->name[0] == name[0] && std::strcmp(t->name, name) == 0) {
      // The first reference that knows the kind settles it for stab_reader_finish.
      if (t->kind == DEBUG_KIND_ILLEGAL) t->kind = kind;
      return t->type;
    }
  auto* t = m->arena.make<stab_tag>();
  t->name = name;
  t->kind = kind;
  // The indirect type reads through the address of t->slot, so the tag must stay in the arena even
  // after it is unlinked from the list.
  t->type = debug_make_indirect_type(m, &t->slot, name);
  t->next = r->tags;
  r->tags = t;
  return t->type;
}
