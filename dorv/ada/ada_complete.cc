// Completing Ada names. The symbol tables hold encoded linkage names ("pkg__proc"); the
// user types decoded ones ("pkg.proc"), simple names that match the last component of a
// qualified one ("proc"), encoded ones ("pkg__p") or verbatim ones between angle brackets
// ("<Pkg__Proc>"). Each candidate is offered in the form the user typed.
#include "dorv/ada/ada_complete.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/ada/ada_lang.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/infrun/stack.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/dictionary.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"

namespace {

// Not '.', '_', '<', '>' or the quote: they belong to Ada names as users type them.
const char ada_completer_word_break_characters[] = " \t\n!@#$%^&*()+=|~`}{[]\";:?/,-";

bool has_upper_case(const char* s) {
  for (; *s != '\0'; s++)
    if (*s >= 'A' && *s <= 'Z') return true;
  return false;
}

// The candidates, and what every name is matched against.
struct completion_state {
  std::vector<char*>* list;
  const char* text;  // prepared: encoded and lowered, or verbatim with its '<'
  int text_len;
  const char* orig_text;
  const char* word;
  int wild_match;
  int encoded;

  void add(const char* sym_name) const {
    if (sym_name != nullptr)
      symbol_completion_add(list, sym_name, text, text_len, orig_text, word, wild_match, encoded);
  }
  void add_block(const block* b) const {
    dict_iterator iter;
    symbol* sym;
    ALL_DICT_SYMBOLS(b->dict, iter, sym) {
      QUIT;
      add(SYMBOL_LINKAGE_NAME(sym));
    }
  }
};

char** make_list(std::vector<char*>& list) {
  auto** result = static_cast<char**>(xmalloc((list.size() + 1) * sizeof(char*)));
  for (size_t i = 0; i < list.size(); i++) result[i] = list[i];
  result[list.size()] = nullptr;
  list.clear();
  return result;
}

}  // namespace

const char* ada_get_dorv_completer_word_break_characters() { return ada_completer_word_break_characters; }

const char* symbol_completion_match(const char* sym_name, const char* text, int text_len, int wild_match_p,
                                    int encoded_p) {
  const bool verbatim_match = text[0] == '<';
  if (verbatim_match) {
    text++;
    text_len--;
  }
  const char* match = nullptr;
  bool decoded_already = false;
  if (std::strncmp(sym_name, text, text_len) == 0) {
    bool qualifies = true;
    if (!encoded_p && ada_decode(sym_name)[0] == '<') qualifies = false;  // a name that does not decode
    if (!verbatim_match && has_upper_case(sym_name)) qualifies = false;
    if (qualifies) match = sym_name;
  }
  if (match == nullptr && wild_match_p) {
    // A simple name typed: the last component of the decoded name.
    const char* last = ada_unqualified_name(ada_decode(sym_name));
    if (std::strncmp(last, text, text_len) != 0) return nullptr;
    match = last;
    decoded_already = true;
  }
  if (match == nullptr) return nullptr;
  if (verbatim_match) match = add_angle_brackets(match);
  // The last component is decoded already, and it lives in the decoder's buffer: it is
  // not given to the decoder again.
  if (!encoded_p && !decoded_already) match = ada_decode(match);
  return match;
}

void symbol_completion_add(std::vector<char*>* list, const char* sym_name, const char* text, int text_len,
                           const char* orig_text, const char* word, int wild_match_p, int encoded_p) {
  const char* match = symbol_completion_match(sym_name, text, text_len, wild_match_p, encoded_p);
  if (match == nullptr) return;
  // Relative to the word the line editor replaces, which may start before or after the
  // text matched.
  std::string completion;
  if (word == orig_text) {
    completion = match;
  } else if (word > orig_text) {
    size_t skip = static_cast<size_t>(word - orig_text);
    size_t len = std::strlen(match);
    completion = match + (skip < len ? skip : len);
  } else {
    completion.assign(word, static_cast<size_t>(orig_text - word));
    completion += match;
  }
  // Five bytes of room beyond the text, which the completer may use.
  char* copy = static_cast<char*>(xmalloc(completion.size() + 6));
  std::memcpy(copy, completion.c_str(), completion.size() + 1);
  list->push_back(copy);
}

char** ada_make_symbol_completion_list(char* text0, char* word) {
  std::vector<char*> completions;
  completions.reserve(128);
  std::string text;
  int wild_match_p;
  int encoded_p;
  if (text0[0] == '<') {
    text = text0;
    wild_match_p = 0;
    encoded_p = 1;
  } else {
    // An operator the encoder does not know completes to nothing.
    const char* encoded = nullptr;
    dorv_exception e = try_catch(RETURN_MASK_ERROR, [&] { encoded = ada_encode(text0); });
    if (e.reason < 0 || encoded == nullptr) return make_list(completions);
    text = encoded;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    encoded_p = std::strstr(text0, "__") != nullptr;
    wild_match_p = std::strchr(text0, '.') == nullptr && !encoded_p;
  }
  completion_state state{&completions, text.c_str(), static_cast<int>(text.size()), text0, word, wild_match_p,
                         encoded_p};

  struct free_on_quit {
    std::vector<char*>& list;
    ~free_on_quit() {
      for (char* s : list) xfree(s);
    }
  } guard{completions};

  // The partial symbols of the tables not read in yet.
  objfile* objfile;
  partial_symtab* ps;
  ALL_PSYMTABS(objfile, ps) {
    QUIT;
    if (ps->readin) continue;
    for (int i = 0; i < ps->n_global_syms; i++)
      state.add(SYMBOL_LINKAGE_NAME(objfile->global_psymbols.list[ps->globals_offset + i]));
    for (int i = 0; i < ps->n_static_syms; i++)
      state.add(SYMBOL_LINKAGE_NAME(objfile->static_psymbols.list[ps->statics_offset + i]));
  }

  minimal_symbol* msymbol;
  ALL_MSYMBOLS(objfile, msymbol) {
    QUIT;
    state.add(SYMBOL_LINKAGE_NAME(msymbol));
  }

  // The selected scope outwards, then every table's global and static blocks.
  for (const block* b = get_selected_block(nullptr); b != nullptr; b = b->superblock) state.add_block(b);
  symtab* s;
  ALL_SYMTABS(objfile, s) {
    QUIT;
    if (s->primary != 0 && s->blockvector != nullptr) state.add_block(BLOCKVECTOR_BLOCK(s->blockvector, GLOBAL_BLOCK));
  }
  ALL_SYMTABS(objfile, s) {
    QUIT;
    if (s->primary != 0 && s->blockvector != nullptr) state.add_block(BLOCKVECTOR_BLOCK(s->blockvector, STATIC_BLOCK));
  }
  return make_list(completions);
}
