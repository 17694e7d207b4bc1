// Names in the Ada parser: a NAME token such as "pkg.obj.field" may hold a package path,
// an object and record selections all at once. The longest prefix that names something
// wins; the rest becomes component selections. Types come back to the grammar, values
// are written as expression elements, and names with several candidates become
// placeholders that overload resolution settles after the parse.
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "dorv/ada/ada_lang.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/infrun/stack.h"
#include "dorv/expr/expression.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"

namespace {

// Resolves a dotted or encoded name by looking up the whole text, then ever shorter prefixes,
// until one is found. What the prefix turns out to be decides the result: a type is returned to
// the caller, while an object is written as expression elements followed by one selection for each
// remaining component. Renamings are followed on the way, either by writing the renamed object's
// expression or by replacing the prefix and starting again. Elements are written in postfix order,
// so an operand must be written before the selection, subscript or slice that applies to it. The
// innermost block that a frame variable needs is recorded as variables are written.
constexpr int MAX_RENAMING_CHAIN_LENGTH = 10;

// Tells whether a symbol is a register, argument, local or computed variable. One such candidate
// is enough to keep a name from being read as a type.
bool is_frame_class(address_class c) {
  return c == LOC_REGISTER || symbol_class_is_argument(c) || c == LOC_LOCAL || c == LOC_COMPUTED;
}

// The placeholder carries just the name, the language and UNDEF_DOMAIN, which marks it as not yet
// resolved. The symbol and its name come from the parser's allocator because the expression
// elements keep pointing at them.
void write_ambiguous_var(const block* b, const char* name, int len) {
  auto* sym = static_cast<symbol*>(ada_parse_alloc(sizeof(symbol)));
  sym->ginfo.name = ada_parse_save(name, len);
  sym->ginfo.language = language_ada;
  SYMBOL_SET_DOMAIN(sym, UNDEF_DOMAIN);
  write_exp_elt_opcode(OP_VAR_VALUE);
  write_exp_elt_block(b);
  write_exp_elt_sym(sym);
  write_exp_elt_opcode(OP_VAR_VALUE);
}

// The component names after the part that named an object.
void write_selectors(const char* sels) {
  // Each pass drops one separator and takes the text up to the next. For ".a__b" it writes a
  // selection of a, then one of b; an empty string writes nothing.
  while (*sels != '\0') {
    if (*sels == '.')
      sels += 1;
    else if (sels[0] == '_' && sels[1] == '_')
      sels += 2;
    const char* p = sels;
    while (*p != '\0' && *p != '.' && !(p[0] == '_' && p[1] == '_')) p++;
    stoken field{ada_parse_save(sels, static_cast<int>(p - sels)), static_cast<int>(p - sels)};
    write_exp_elt_opcode(STRUCTOP_STRUCT);
    write_exp_string(field);
    write_exp_elt_opcode(STRUCTOP_STRUCT);
    sels = p;
  }
}

// Picks the type a name stands for, or null if it should be read as an object. When several types
// match, the first is kept unless ada_prefer_type ranks a later one above it.
symbol* select_possible_type_sym(ada_symbol_candidate* syms, int nsyms) {
  if (nsyms == 0) return nullptr;
  for (int i = 0; i < nsyms; i++)
    if (is_frame_class(SYMBOL_CLASS(syms[i].sym))) return nullptr;
  symbol* preferred = nullptr;
  for (int i = 0; i < nsyms; i++) {
    if (SYMBOL_CLASS(syms[i].sym) != LOC_TYPEDEF) continue;
    if (preferred == nullptr || ada_prefer_type(syms[i].sym->type, preferred->type)) preferred = syms[i].sym;
  }
  return preferred;
}

// Follows a component path through nested record types and returns the type of the last component,
// or null if a step is missing. Nothing is written to the expression.
type* get_symbol_field_type(symbol* sym, const char* encoded_field_name) {
  type* t = sym->type;
  const char* rest = encoded_field_name;
  while (t != nullptr && *rest != '\0') {
    rest = chop_separator(rest);
    // The whole remainder is tried as one field name before it is split, so a field whose own name
    // contains a separator is still found. For "__a__b" this tries "a__b", then steps into a and
    // tries "b".
    int whole = ada_get_field_index(t, rest, 1);
    if (whole >= 0) return TYPE_FIELD_TYPE(t, whole);
    const char* p = rest;
    while (*p != '\0' && *p != '.' && !(p[0] == '_' && p[1] == '_')) p++;
    if (*p == '\0') return nullptr;
    int index = ada_nget_field_index(t, rest, static_cast<int>(p - rest), 1);
    if (index < 0) return nullptr;
    t = ada_check_typedef(TYPE_FIELD_TYPE(t, index));
    rest = p;
  }
  return nullptr;
}

// One index or bound of a renaming expression: a number, or a variable's encoded name
// up to the next 'X'.
const char* write_renaming_bound(const char* p, const block* context) {
  if (*p >= '0' && *p <= '9') {
    char* next;
    // strtol stops at the first character that is not a digit, so the returned pointer stands on
    // the 'X' of the next item or at the end of the string.
    long val = strtol(p, &next, 10);
    write_exp_elt_opcode(OP_LONG);
    write_exp_elt_type(type_int());
    write_exp_elt_longcst(val);
    write_exp_elt_opcode(OP_LONG);
    return next;
  }
  const char* end = strchr(p, 'X');
  if (end == nullptr) end = p + strlen(p);
  if (end == p) error(_("Internal error in encoding of renaming declaration"));
  std::string index_name(p, static_cast<size_t>(end - p));
  const block* index_block = nullptr;
  symbol* index_sym = ada_lookup_encoded_symbol(index_name.c_str(), nullptr, VAR_DOMAIN, &index_block, nullptr);
  if (index_sym == nullptr) error(_("Could not find %s"), index_name.c_str());
  // A type symbol is written with the caller's block instead of the block where the lookup found
  // it.
  if (SYMBOL_CLASS(index_sym) == LOC_TYPEDEF) index_block = context;
  // The null left context makes write_var_from_sym count this variable when it works out the
  // innermost block needed.
  write_var_from_sym(nullptr, index_block, index_sym);
  return end;
}

// Writes the object that a renaming refers to, then applies the steps encoded in renaming_expr
// from left to right. For "XS5XRfoo" it writes the object, the constant 5, a one-argument call
// that does the subscripting, and a selection of foo.
void write_object_renaming(const block* orig_left_context, const char* renamed_entity, int renamed_entity_len,
                           const char* renaming_expr, int max_depth) {
  // The depth falls by one for each renaming of a renaming, so a chain that leads back to itself
  // ends in this error instead of recursing without end.
  if (max_depth <= 0) error(_("Could not find renamed symbol"));
  if (orig_left_context == nullptr) orig_left_context = get_selected_block(nullptr);
  std::string name(renamed_entity, static_cast<size_t>(renamed_entity_len));
  const block* found_block = nullptr;
  symbol* sym = ada_lookup_encoded_symbol(name.c_str(), orig_left_context, VAR_DOMAIN, &found_block, nullptr);
  if (sym == nullptr) error(_("Could not find renamed variable: %s"), ada_decode(name.c_str()));
  if (SYMBOL_CLASS(sym) == LOC_TYPEDEF) found_block = orig_left_context;
  const char* inner_entity;
  int inner_len;
  const char* inner_expr;
  switch (ada_parse_renaming(sym, &inner_entity, &inner_len, &inner_expr)) {
    case ADA_NOT_RENAMING:
      write_var_from_sym(orig_left_context, found_block, sym);
      break;
    case ADA_OBJECT_RENAMING:
      // The inner renaming is written in full first, since the steps of this one apply to its
      // result.
      write_object_renaming(found_block, inner_entity, inner_len, inner_expr, max_depth - 1);
      break;
    default:
      error(_("Internal error in encoding of renaming declaration"));
  }

  const char* p = renaming_expr;
  while (*p == 'X') {
    p += 1;
    switch (*p) {
      case 'A':
        // An 'A' item takes no operand: it dereferences what has been written so far.
        write_exp_elt_opcode(UNOP_IND);
        p += 1;
        break;
      case 'S':
        p = write_renaming_bound(p + 1, orig_left_context);
        write_exp_elt_opcode(OP_FUNCALL);
        write_exp_elt_longcst(1);
        write_exp_elt_opcode(OP_FUNCALL);
        break;
      case 'L':
        // A slice: the first bound, then a second 'XS' or 'XL' item.
        p = write_renaming_bound(p + 1, orig_left_context);
        if (p[0] != 'X' || (p[1] != 'S' && p[1] != 'L')) error(_("Internal error in encoding of renaming declaration"));
        // Skips the "XS" or "XL" in front of the second bound. For "XL2XS4" the array, 2 and 4 are
        // then in place for the slice operator.
        p = write_renaming_bound(p + 2, orig_left_context);
        write_exp_elt_opcode(TERNOP_SLICE);
        break;
      case 'R': {
        p += 1;
        const char* end = strchr(p, 'X');
        if (end == nullptr) end = p + strlen(p);
        // The field name is copied into parser storage because the renaming text runs on after it
        // and is not terminated there.
        stoken field{ada_parse_save(p, static_cast<int>(end - p)), static_cast<int>(end - p)};
        write_exp_elt_opcode(STRUCTOP_STRUCT);
        write_exp_string(field);
        write_exp_elt_opcode(STRUCTOP_STRUCT);
        p = end;
        break;
      }
      default:
        error(_("Internal error in encoding of renaming declaration"));
    }
  }
}

}  // namespace

// Returns the index where the last separator before end begins, or -1 if there is none. In
// "pkg__obj__field", end 15 gives 8, end 8 gives 3 and end 3 gives -1. Index 0 is not tested, so a
// prefix cut at the result is never empty.
int chop_selector(const char* name, int end) {
  for (int i = end - 1; i > 0; i--)
    if (name[i] == '.' || (name[i] == '_' && name[i + 1] == '_')) return i;
  return -1;
}

const char* chop_separator(const char* name) {
  if (*name == '.') return name + 1;
  if (name[0] == '_' && name[1] == '_') return name + 2;
  return name;
}

// Looks for the first field whose name matches the given length of text, which need not be
// terminated there. A missing field gives -1 if maybe_missing is set and an error otherwise.
int ada_nget_field_index(type* t, const char* field_name0, int field_name_len, int maybe_missing) {
  std::string field_name(field_name0, static_cast<size_t>(field_name_len));
  type* struct_type = ada_check_typedef(t);
  for (int i = 0; i < TYPE_NFIELDS(struct_type); i++)
    if (field_name_match(TYPE_FIELD_NAME(struct_type, i), field_name.c_str())) return i;
  if (!maybe_missing)
    error(_("Unable to find field %s in struct %s.  Aborting"), field_name.c_str(),
          ada_type_name(struct_type) != nullptr ? ada_type_name(struct_type) : "(null)");
  return -1;
}

int ada_get_field_index(type* t, const char* field_name, int maybe_missing) {
  return ada_nget_field_index(t, field_name, static_cast<int>(strlen(field_name)), maybe_missing);
}

// Writes one variable reference with the block it was found in. A null orig_left_context means
// that the user named no block, and only then may the variable move innermost_block.
void write_var_from_sym(const block* orig_left_context, const block* b, symbol* sym) {
  if (orig_left_context == nullptr && symbol_read_needs_frame(sym)) {
    // The block replaces the recorded one only if it lies inside it, so the deepest block seen so
    // far is kept.
    if (innermost_block == nullptr || contained_in(b, innermost_block)) innermost_block = b;
  }
  write_exp_elt_opcode(OP_VAR_VALUE);
  write_exp_elt_block(b);
  write_exp_elt_sym(sym);
  write_exp_elt_opcode(OP_VAR_VALUE);
}

// A type symbol named with the "standard__" prefix replaces the language's own type of that name.
// That symbol is looked up only once the name is known to be primitive, so it adds no new names.
type* find_primitive_type(const char* name) {
  type* t = language_lookup_primitive_type_by_name(current_language, current_dorvarch, name);
  if (t == nullptr && strcmp("system__address", name) == 0) t = type_system_address();
  if (t != nullptr) {
    std::string standard = std::string("standard__") + name;
    symbol* sym = ada_lookup_symbol(standard.c_str(), nullptr, VAR_DOMAIN, nullptr, nullptr);
    if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) t = sym->type;
  }
  return t;
}

// Returns the type if the name denotes one; otherwise writes the expression elements and returns
// null. The caller must therefore test the result to learn which of the two happened.
type* write_var_or_type(const block* block0, stoken name0) {
  const block* b = block0 != nullptr ? block0 : expression_context_block;
  std::string encoded_text = ada_encode(name0.ptr);
  // The copy is writable, which the cutting below needs, and lives in parser storage.
  char* encoded_name = ada_parse_save(encoded_text.c_str(), static_cast<int>(encoded_text.size()));
  int name_len = static_cast<int>(strlen(encoded_name));
  // Each pass starts over with a name whose renamed prefix has been replaced. The limit ends
  // circular renamings, which would otherwise loop forever.
  for (int depth = 0; depth < MAX_RENAMING_CHAIN_LENGTH; depth++) {
    int tail_index = name_len;
    bool restart = false;
    while (tail_index > 0) {
      char saved = encoded_name[tail_index];
      // The name is cut in place for the lookup and mended straight after, because the text from
      // tail_index on is still needed as selectors.
      encoded_name[tail_index] = '\0';
      ada_symbol_candidate* found;
      int nsyms = ada_lookup_symbol_list(encoded_name, b, VAR_DOMAIN, &found);
      encoded_name[tail_index] = saved;
      // The list lives only until the next lookup, and the renaming search below looks up.
      std::vector<ada_symbol_candidate> candidates(found, found + nsyms);
      ada_symbol_candidate* syms = candidates.data();

      // A renaming described beside the one candidate stands in for it.
      if (nsyms == 1) {
        if (symbol* renaming = ada_find_renaming_symbol(SYMBOL_LINKAGE_NAME(syms[0].sym), syms[0].block);
            renaming != nullptr)
          syms[0].sym = renaming;
      }
      symbol* type_sym = select_possible_type_sym(syms, nsyms);
      // A type is preferred, then a lone candidate. With no candidate, or with several that are
      // not types, the pointer passed on is null.
      symbol* renaming_sym = type_sym != nullptr ? type_sym : nsyms == 1 ? syms[0].sym : nullptr;
      const char* renaming;
      int renaming_len;
      const char* renaming_expr;
      switch (ada_parse_renaming(renaming_sym, &renaming, &renaming_len, &renaming_expr)) {
        case ADA_NOT_RENAMING:
          break;
        case ADA_OBJECT_RENAMING:
          write_object_renaming(b, renaming, renaming_len, renaming_expr, MAX_RENAMING_CHAIN_LENGTH);
          // The selectors come after the renamed object because they apply to it as a whole.
          write_selectors(encoded_name + tail_index);
          return nullptr;
        case ADA_EXCEPTION_RENAMING:
        case ADA_PACKAGE_RENAMING:
        case ADA_SUBPROGRAM_RENAMING: {
          // If "short" renames the package "long_pkg", then "short__x" becomes "long_pkg__x", and
          // the search starts again from the full new name.
          std::string new_name = std::string(renaming, static_cast<size_t>(renaming_len)) + (encoded_name + tail_index);
          encoded_name = ada_parse_save(new_name.c_str(), static_cast<int>(new_name.size()));
          name_len = static_cast<int>(new_name.size());
          restart = true;
          break;
        }
        default:
          internal_error(__FILE__, __LINE__, _("impossible value from ada_parse_renaming"));
      }
      // Leaves the prefix loop only; the test after that loop moves on to the next renaming pass.
      if (restart) break;

      if (type_sym != nullptr) {
        if (tail_index == name_len) return type_sym->type;
        // With a type as prefix, the rest can only name a component, and the answer is that
        // component's type.
        type* field_type = get_symbol_field_type(type_sym, encoded_name + tail_index);
        if (field_type != nullptr) return field_type;
        error(_("Invalid attempt to select from type: \"%s\"."), name0.ptr);
      }
      // Primitive types are tried for the full name only, and only when no symbol matches, so a
      // definition in the program hides them.
      if (tail_index == name_len && nsyms == 0) {
        type* t = find_primitive_type(encoded_name);
        if (t != nullptr) return t;
      }
      if (nsyms == 1) {
        write_var_from_sym(block0, syms[0].block, syms[0].sym);
        write_selectors(encoded_name + tail_index);
        return nullptr;
      }
      if (nsyms == 0) {
        std::string prefix(encoded_name, static_cast<size_t>(tail_index));
        // The linker-level symbols are asked about this same prefix before it is shortened, so an
        // object known only there still beats a shorter match.
        minimal_symbol* msym = ada_lookup_simple_minsym(prefix.c_str());
        if (msym != nullptr) {
          write_exp_msymbol(msym);
          write_selectors(encoded_name + tail_index);
          return nullptr;
        }
        if (tail_index == name_len && strncmp(encoded_name, "standard__", 10) == 0)
          error(_("No definition of \"%s\" found."), name0.ptr);
        // Drops the last component and tries again; a result of -1 ends the loop.
        tail_index = chop_selector(encoded_name, tail_index);
      } else {
        // Several candidates remain and none was chosen as a type, so the choice is left open and
        // the selectors are written on top of the placeholder.
        write_ambiguous_var(b, encoded_name, tail_index);
        write_selectors(encoded_name + tail_index);
        return nullptr;
      }
    }
    if (restart) continue;
    // The compiler may write Boolean as a base type, with no enumeration literals to find:
    // the literals are then the language's Boolean values.
    if (block0 == nullptr && (strcmp(encoded_name, "true") == 0 || strcmp(encoded_name, "false") == 0)) {
      write_exp_elt_opcode(OP_LONG);
      write_exp_elt_type(lang_bool_type());
      write_exp_elt_longcst(encoded_name[0] == 't' ? 1 : 0);
      write_exp_elt_opcode(OP_LONG);
      return nullptr;
    }
    if (!have_full_symbols() && !have_partial_symbols() && block0 == nullptr)
      error(_("No symbol table is loaded.  Use the \"file\" command."));
    if (block0 == nullptr || block0 == expression_context_block)
      error(_("No definition of \"%s\" in current context."), name0.ptr);
    error(_("No definition of \"%s\" in specified context."), name0.ptr);
  }
  error(_("Could not find renamed symbol \"%s\""), name0.ptr);
}

// Writes a name that may be an object or just a label. A simple name becomes a variable only if
// exactly one symbol matches and it is not a type; otherwise its text is kept as OP_NAME. A dotted
// name must resolve to an object.
void write_name_assoc(stoken name) {
  if (strchr(name.ptr, '.') == nullptr) {
    ada_symbol_candidate* syms;
    int nsyms = ada_lookup_symbol_list(name.ptr, expression_context_block, VAR_DOMAIN, &syms);
    if (nsyms != 1 || SYMBOL_CLASS(syms[0].sym) == LOC_TYPEDEF) {
      write_exp_elt_opcode(OP_NAME);
      write_exp_string(name);
      write_exp_elt_opcode(OP_NAME);
    } else {
      write_var_from_sym(nullptr, syms[0].block, syms[0].sym);
    }
  } else if (write_var_or_type(nullptr, name) != nullptr) {
    error(_("Invalid use of type."));
  }
}

// Finds the block of a function or, when no context is given, the static block of a source file. A
// function is preferred to a file of the same name.
const block* block_lookup(const block* context, char* raw_name) {
  // A quoted file name keeps its opening quote from the scanner; messages show the name
  // the user wrote between the quotes.
  std::string name;
  if (raw_name[0] == '\'') {
    raw_name += 1;
    name = raw_name;
  } else {
    name = ada_encode(raw_name);
  }
  ada_symbol_candidate* syms;
  int nsyms = ada_lookup_symbol_list(name.c_str(), context, VAR_DOMAIN, &syms);
  // The count is tested first because syms[0] may be read only when there is at least one
  // candidate.
  if (context == nullptr && (nsyms == 0 || SYMBOL_CLASS(syms[0].sym) != LOC_BLOCK)) {
    symtab* s = lookup_symtab(name.c_str());
    if (s != nullptr) return BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK);
  }
  if (nsyms == 0 || SYMBOL_CLASS(syms[0].sym) != LOC_BLOCK) {
    if (context == nullptr) error(_("No file or function \"%s\"."), raw_name);
    error(_("No function \"%s\" in specified context."), raw_name);
  }
  // The first candidate is used even when there are several, so the user is warned of the choice.
  if (nsyms > 1) warning(_("Function name \"%s\" ambiguous here"), raw_name);
  return syms[0].sym->ginfo.value.block;
}
