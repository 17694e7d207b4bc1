// Ada names: the compiler writes every entity under an encoded linkage name (lower case,
// packages joined by "__", operators spelled "Oadd" and the like, suffixes for overloads,
// bodies and type encodings). Decoding turns them into source names for display; folding
// and encoding turn what users type into linkage names for lookup; matching decides
// whether a typed name denotes a symbol. All of it is string work on host memory except
// the main program's name, read from the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "dorv/ada/ada_lang.h"
#include "dorv/errors/errors.h"
#include "dorv/memory/obstack.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/target/memory.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "support/hashtab.h"
#include "zel/zel.h"

// Converts between linkage names and source names and decides when the two match. The null entry
// ends the table, which encoding, decoding and the suppression test search by text and
// ada_decoded_op_name by opcode. Text searches take the first hit, so the later unary "+" and "-"
// rows serve only the opcode search. Encoding, decoding and folding return shared buffers that
// their next call overwrites, so callers copy what they keep. Lookup folds first and then encodes,
// while wild_match decodes a symbol to judge it and so disturbs an earlier decoded result.
const ada_opname_map ada_opname_table[] = {
    {"Oadd", "\"+\"", BINOP_ADD},          {"Osubtract", "\"-\"", BINOP_SUB},
    {"Omultiply", "\"*\"", BINOP_MUL},     {"Odivide", "\"/\"", BINOP_DIV},
    {"Omod", "\"mod\"", BINOP_MOD},        {"Orem", "\"rem\"", BINOP_REM},
    {"Oexpon", "\"**\"", BINOP_EXP},       {"Olt", "\"<\"", BINOP_LESS},
    {"Ole", "\"<=\"", BINOP_LEQ},          {"Ogt", "\">\"", BINOP_GTR},
    {"Oge", "\">=\"", BINOP_GEQ},          {"Oeq", "\"=\"", BINOP_EQUAL},
    {"One", "\"/=\"", BINOP_NOTEQUAL},     {"Oand", "\"and\"", BINOP_BITWISE_AND},
    {"Oor", "\"or\"", BINOP_BITWISE_IOR},  {"Oxor", "\"xor\"", BINOP_BITWISE_XOR},
    {"Oconcat", "\"&\"", BINOP_CONCAT},    {"Oabs", "\"abs\"", UNOP_ABS},
    {"Onot", "\"not\"", UNOP_LOGICAL_NOT}, {"Oadd", "\"+\"", UNOP_PLUS},
    {"Osubtract", "\"-\"", UNOP_NEG},      {nullptr, nullptr, OP_NULL},
};

namespace {

// The C locale's classes, whatever locale the debugger runs in.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(char c) { return is_lower(c) || is_upper(c); }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_lower_alnum(char c) { return is_digit(c) || is_lower(c); }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// A result buffer that only grows: doubled, or made exactly the size needed when that
// is still too small.
struct growable {
  char* data = nullptr;
  size_t size = 0;
  // The returned pointer is good until the next call, which may move the storage. With size 8, a
  // need of 10 gives 16 bytes and a need of 40 gives 40.
  char* reserve(size_t needed) {
    if (size < needed) {
      size_t new_size = size * 2;
      if (new_size < needed) new_size = needed;
      data = static_cast<char*>(xrealloc(data, new_size));
      size = new_size;
    }
    return data;
  }
};

// Folding and encoding have separate buffers, so ada_encode can read the result of ada_fold_name
// while it writes its own.
growable encoding_buffer;
growable decoding_buffer;
growable fold_buffer;
// Holds one copy of each decoded name whose symbol has no known object file.
htab_t decoded_names_store;
char main_program_name[1024];

// The hash table expects nonzero for equal entries, the reverse of strcmp.
int streq_hash(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

// Trailing digits of an overloading or serial suffix ("__2", "___3", ".12", "$4").
void ada_remove_trailing_digits(const char* encoded, int* len) {
  if (*len > 1 && is_digit(encoded[*len - 1])) {
    // For "foo__12" the scan stops at index 4, the second underscore, and the length becomes 3. In
    // "foo12" no separator stands before the digits, so they belong to the name and stay.
    int i = *len - 2;
    while (i > 0 && is_digit(encoded[i])) i--;
    if (i >= 0 && (encoded[i] == '.' || encoded[i] == '$'))
      *len = i;
    else if (i >= 2 && strncmp(encoded + i - 2, "___", 3) == 0)
      *len = i - 2;
    else if (i >= 1 && strncmp(encoded + i - 1, "__", 2) == 0)
      *len = i - 1;
  }
}

// The 'N' that marks a protected object's subprogram.
void ada_remove_po_subprogram_suffix(const char* encoded, int* len) {
  if (*len > 1 && encoded[*len - 1] == 'N' && is_lower_alnum(encoded[*len - 2])) *len = *len - 1;
}

// Shows a name that cannot be decoded as "<name>". One that already begins with '<' is copied
// without a second pair. The result is in decoding_buffer, like that of a successful decoding.
const char* not_decoded(const char* encoded) {
  if (encoded[0] == '<') {
    size_t n = strlen(encoded);
    char* out = decoding_buffer.reserve(n + 1);
    memcpy(out, encoded, n + 1);
    return out;
  }
  size_t n = strlen(encoded);
  char* out = decoding_buffer.reserve(n + 3);
  snprintf(out, n + 3, "<%s>", encoded);
  return out;
}

// An empty string passes too, so a caller that needs at least one digit has to test for it, as
// is_name_suffix does after "___".
bool only_digits(const char* p) {
  for (; *p != '\0'; p++)
    if (!is_digit(*p)) return false;
  return true;
}

bool digits_or_underscores(const char* p) {
  for (; *p != '\0'; p++)
    if (!is_digit(*p) && *p != '_') return false;
  return true;
}

// An upper-case letter left in the decoded form marks a name that wild matching should not offer.
// The call to ada_decode overwrites decoding_buffer, so a decoded name held across a wild match
// may be lost.
bool is_valid_name_for_wild_match(const char* name0) {
  const char* decoded = ada_decode(name0);
  for (const char* p = decoded; *p != '\0'; p++)
    if (is_alpha(*p) && !is_lower(*p)) return false;
  return true;
}

}  // namespace

// The table has no delete function, so the strings it holds are not released by it.
// ada_decode_symbol calls this on first need if the table does not exist yet.
void ada_names_initialize() {
  decoded_names_store = htab_create_alloc(256, htab_hash_string, streq_hash, nullptr, xcalloc, xfree);
}

const char* ada_encode(const char* decoded) {
  if (decoded == nullptr) return nullptr;
  // Room for the worst case: a dot turns into two characters, and the longest operator code has 9
  // while its quoted form has at least 3, which the extra 10 covers together with the terminator.
  char* out = encoding_buffer.reserve(2 * strlen(decoded) + 10);
  size_t k = 0;
  for (const char* p = decoded; *p != '\0'; p++) {
    if (*p == '.') {
      out[k++] = '_';
      out[k++] = '_';
    } else if (*p == '"') {
      // The table texts include the closing quote, so "<" is not mistaken for the start of "<=".
      // For pk."+" the result is "pk__Oadd".
      const ada_opname_map* mapping = ada_opname_table;
      for (; mapping->encoded != nullptr; mapping++)
        if (strncmp(mapping->decoded, p, strlen(mapping->decoded)) == 0) break;
      if (mapping->encoded == nullptr) error(_("invalid Ada operator name: %s"), p);
      strcpy(out + k, mapping->encoded);
      k += strlen(mapping->encoded);
      // An operator symbol ends the name; what follows it is not encoded.
      break;
    } else {
      out[k++] = *p;
    }
  }
  out[k] = '\0';
  return out;
}

// Quotes keep the case: 'Foo' has length 5, and the three characters between the quotes are copied
// as they are. A lone quote gives an empty string. Otherwise the copy runs up to and including the
// terminator.
char* ada_fold_name(const char* name) {
  size_t len = strlen(name);
  char* out = fold_buffer.reserve(len + 1);
  if (name[0] == '\'') {
    size_t n = len >= 2 ? len - 2 : 0;
    memcpy(out, name + 1, n);
    out[n] = '\0';
  } else {
    for (size_t i = 0; i <= len; i++) out[i] = to_lower(name[i]);
  }
  return out;
}

// Returns the source form, the input itself when decoding changes nothing, or the input in angle
// brackets when it follows no known encoding. The caller must not free the result, and must copy
// it to keep it past the next decoding or the life of the input.
const char* ada_decode(const char* encoded) {
  if (strncmp(encoded, "_ada_", 5) == 0) encoded += 5;
  if (encoded[0] == '_' || encoded[0] == '<') return not_decoded(encoded);

  int len0 = static_cast<int>(strlen(encoded));
  // Digits go first, since they stand behind the other marks: "procN__2" shrinks to "procN" and
  // then to "proc".
  ada_remove_trailing_digits(encoded, &len0);
  ada_remove_po_subprogram_suffix(encoded, &len0);

  // An encoding suffix: only "___X..." ends the name; any other makes it undecodable.
  if (const char* p = strstr(encoded, "___"); p != nullptr && p - encoded < len0 - 3) {
    // "rec___XVE" is cut to "rec", while "foo___bar" is returned in brackets.
    if (p[3] != 'X') return not_decoded(encoded);
    len0 = static_cast<int>(p - encoded);
  }
  // These body marks are no part of the source name: "workerTKB" becomes "worker".
  if (len0 > 3 && strncmp(encoded + len0 - 3, "TKB", 3) == 0) len0 -= 3;
  if (len0 > 1 && encoded[len0 - 1] == 'B') len0 -= 1;

  // Twice the length is enough, because an operator's quoted form is at most one character longer
  // than its code, as with "One" and its four-character form.
  char* decoded = decoding_buffer.reserve(2 * static_cast<size_t>(len0) + 1);

  // A serial number after "__" or '$'.
  if (len0 > 1 && is_digit(encoded[len0 - 1])) {
    // Also passes digit groups joined by single underscores. In "foo__2_3" the scan runs back to
    // index 4, where the pair of underscores begins the number, and the length becomes 3.
    int i = len0 - 2;
    while ((i >= 0 && is_digit(encoded[i])) || (i >= 1 && encoded[i] == '_' && is_digit(encoded[i - 1]))) i--;
    if (i > 1 && encoded[i] == '_' && encoded[i - 1] == '_')
      len0 = i - 1;
    else if (i >= 0 && encoded[i] == '$')
      len0 = i;
  }

  int i = 0;
  int j = 0;
  for (; i < len0 && !is_alpha(encoded[i]); i++, j++) decoded[j] = encoded[i];

  bool at_start_name = true;
  while (i < len0) {
    if (at_start_name && encoded[i] == 'O') {
      bool matched = false;
      for (const ada_opname_map* m = ada_opname_table; m->encoded != nullptr; m++) {
        int op_len = static_cast<int>(strlen(m->encoded));
        // The character after the code must not be a letter or digit, so a longer word that merely
        // starts like an operator is not taken for one.
        if (i + op_len <= len0 && strncmp(m->encoded + 1, encoded + i + 1, op_len - 1) == 0 &&
            !is_alnum(encoded[i + op_len])) {
          strcpy(decoded + j, m->decoded);
          at_start_name = false;
          j += static_cast<int>(strlen(m->decoded));
          i += op_len;
          matched = true;
          break;
        }
      }
      // An operator is already written out, so the rest of the loop body must not see the same
      // position again.
      if (matched) continue;
    }
    at_start_name = false;

    // "TK__": a task body; the underscores become the separator.
    if (i < len0 - 4 && strncmp(encoded + i, "TK__", 4) == 0) i += 2;

    // "__B_digits__": a block nested in a subprogram.
    if (len0 - i > 5 && encoded[i] == '_' && encoded[i + 1] == '_' && encoded[i + 2] == 'B' && encoded[i + 3] == '_' &&
        is_digit(encoded[i + 4])) {
      int k = i + 5;
      while (k < len0 && is_digit(encoded[k])) k++;
      // Jumps to the separator after the block number, which then becomes the dot: "proc__B_12__x"
      // decodes to "proc.x".
      if (len0 - k > 2 && encoded[k] == '_' && encoded[k + 1] == '_') i = k;
    }

    // "_E<digits>b" or "_E<digits>s": an entry's body or spec.
    if (len0 - i > 3 && encoded[i] == '_' && encoded[i + 1] == 'E' && is_digit(encoded[i + 2])) {
      int k = i + 3;
      while (k < len0 && is_digit(encoded[k])) k++;
      if (k < len0 && (encoded[k] == 'b' || encoded[k] == 's')) {
        k++;
        // The mark is dropped only at the end of the name or before an underscore, so
        // "pk__ent_E3b" becomes "pk.ent". Otherwise the text stays and its upper-case letter makes
        // the final check fail.
        if (k >= len0 || encoded[k] == '_') i = k;
      }
    }

    // 'N' before "__": a protected object's subprogram.
    if (i < len0 && encoded[i] == 'N' && encoded[i + 1] == '_' && encoded[i + 2] == '_') {
      // The 'N' is dropped only if lower-case letters and digits fill the component before it,
      // back to the start or to "__". So "pk__protN__get" becomes "pk.prot.get".
      int k = i - 1;
      while (k >= 0 && is_lower_alnum(encoded[k])) k--;
      if (k < 0)
        i += 1;
      else if (k >= 1 && encoded[k] == '_' && encoded[k - 1] == '_')
        i += 1;
    }
    // The skips above may have reached the end of the name.
    if (i >= len0) break;

    if (encoded[i] == 'X' && i != 0 && is_alnum(encoded[i - 1])) {
      // A body-nested marker: 'X' and a run of 'b' and 'n' end the name.
      do i += 1;
      while (i < len0 && (encoded[i] == 'b' || encoded[i] == 'n'));
      // Text after the marker means a form this decoder does not know.
      if (i < len0) return not_decoded(encoded);
      break;
    }
    if (i < len0 - 2 && encoded[i] == '_' && encoded[i + 1] == '_') {
      decoded[j++] = '.';
      at_start_name = true;
      i += 2;
    } else {
      decoded[j++] = encoded[i++];
    }
  }
  decoded[j] = '\0';

  // No source name in this form has capitals or blanks, so one left over shows that part of the
  // encoding was not understood, and the whole name is returned in brackets.
  for (int k = 0; decoded[k] != '\0'; k++)
    if (is_upper(decoded[k]) || decoded[k] == ' ') return not_decoded(encoded);

  if (strcmp(decoded, encoded) == 0) return encoded;
  return decoded;
}

// The copy belongs to the caller, who must free it.
char* ada_la_decode(const char* encoded, int) { return xstrdup(ada_decode(encoded)); }

// Decodes once and keeps the result in the symbol, writing through the const pointer. The text
// must outlive decoding_buffer, so it is copied to the obstack of the object file that owns the
// symbol's section, or into decoded_names_store when no owner is found.
const char* ada_decode_symbol(const general_symbol_info* gsymbol) {
  auto* g = const_cast<general_symbol_info*>(gsymbol);
  char** resultp = &g->language_specific.cplus_specific.demangled_name;
  if (*resultp != nullptr) return *resultp;
  const char* decoded = ada_decode(g->name);
  objfile* owner = nullptr;
  if (g->zsection != nullptr) {
    objfile* objf;
    ALL_OBJFILES(objf) {
      if (objf->ozel == g->zsection->owner) {
        owner = objf;
        break;
      }
    }
  }
  if (owner != nullptr) {
    *resultp = obsavestring(decoded, static_cast<int>(strlen(decoded)), &owner->objfile_obstack);
  } else {
    if (decoded_names_store == nullptr) ada_names_initialize();
    // Equal names share one copy: an empty slot means a new name, which is duplicated because
    // decoded may lie in the reused buffer.
    void** slot = htab_find_slot(decoded_names_store, decoded, INSERT);
    if (*slot == nullptr) *slot = xstrdup(decoded);
    *resultp = static_cast<char*>(*slot);
  }
  return *resultp;
}

// Tells whether what follows a matched name is an encoding suffix and not more of the name. The
// tests run in order, and the first and the 'X' test move str forward, so a later test sees what
// is left: "__12Xb" loses its number, then its marker, and passes as empty.
int is_name_suffix(const char* str) {
  size_t len = strlen(str);
  if (len > 3 && str[0] == '_' && str[1] == '_' && is_digit(str[2])) {
    str += 3;
    while (is_digit(str[0])) str += 1;
  }
  if (str[0] == '.' || str[0] == '$') {
    if (only_digits(str + 1)) return 1;
  }
  if (len > 3 && strncmp(str, "___", 3) == 0 && str[3] != '\0' && only_digits(str + 3)) return 1;
  if (len > 3 && str[0] == '_' && str[1] == 'E' && is_digit(str[2])) {
    const char* p = str + 3;
    while (is_digit(*p)) p++;
    if ((p[0] == 'b' || p[0] == 's') && p[1] == '\0') return 1;
  }
  if (str[0] == 'X') {
    str += 1;
    while (str[0] != '_' && str[0] != '\0') {
      if (str[0] != 'n' && str[0] != 'b') return 0;
      str += 1;
    }
  }
  if (str[0] == '\0') return 1;
  if (str[0] == '_') {
    if (str[1] != '_' || str[2] == '\0') return 0;
    if (str[2] == '_') {
      if (strcmp(str + 3, "JM") == 0 || strcmp(str + 3, "LJM") == 0) return 1;
      // Among the "___X" suffixes just these kinds still denote the entity itself. "___XR" passes
      // unless a 'T' follows, and others such as "___XVE" are refused.
      if (str[3] != 'X') return 0;
      if (str[4] == 'F' || str[4] == 'D' || str[4] == 'B' || str[4] == 'U' || str[4] == 'P') return 1;
      if (str[4] == 'R' && str[5] != 'T') return 1;
      return 0;
    }
    if (!is_digit(str[2])) return 0;
    return digits_or_underscores(str + 3) ? 1 : 0;
  }
  if (str[0] == '$' && is_digit(str[1])) return digits_or_underscores(str + 2) ? 1 : 0;
  return 0;
}

// Applies to a single name what ada_add_block_symbols does in its passes: a full match with or
// without "_ada_" in front, or a wild match. A null name on either side matches nothing.
int ada_match_name(const char* sym_name, const char* name, int wild) {
  if (sym_name == nullptr || name == nullptr) return 0;
  if (wild) return wild_match(name, static_cast<int>(strlen(name)), sym_name);
  size_t len_name = strlen(name);
  return (strncmp(sym_name, name, len_name) == 0 && is_name_suffix(sym_name + len_name)) ||
         (strncmp(sym_name, "_ada_", 5) == 0 && strncmp(sym_name + 5, name, len_name) == 0 &&
          is_name_suffix(sym_name + len_name + 5));
}

// Tries the pattern at the start of each component in turn. For "put" and "pk__sub__put__2" it
// fails at "pk" and "sub", then matches at "put", where "__2" is accepted as a suffix. Copies are
// made because a trailing ".digits" is cut off both strings.
int wild_match(const char* name0, int name_len, const char* sym_name) {
  std::string name(sym_name);
  std::string pattern(name0, static_cast<size_t>(name_len));
  // A trailing ".digits" is no part of either.
  if (size_t dot = name.rfind('.'); dot != std::string::npos && only_digits(name.c_str() + dot + 1)) name.resize(dot);
  if (size_t dot = pattern.rfind('.'); dot != std::string::npos && only_digits(pattern.c_str() + dot + 1))
    pattern.resize(dot);
  size_t plen = pattern.size();
  const char* s = name.c_str();
  const char* p = pattern.c_str();
  if (name.size() >= plen + 5 && strncmp(s, "_ada_", 5) == 0 && strncmp(s + 5, p, plen) == 0 &&
      is_name_suffix(s + plen + 5))
    return 1;

  const char* at = s;
  // A remainder shorter than the pattern cannot match, so the loop ends there.
  while (strlen(at) >= plen) {
    // A match at the very start is accepted at once. One further in must also pass the check for
    // capitals, and if it fails there no later component is tried.
    if (strncmp(at, p, plen) == 0 && is_name_suffix(at + plen))
      return at == s || is_valid_name_for_wild_match(sym_name);
    // On to the next component: past a '.' or a pair of underscores, which must be
    // followed by a lower-case letter, or by the 'O' that begins an operator's encoding
    // when an operator is looked for ("Oadd" in "pk__Oadd").
    const char* q = at + 1;
    while (*q != '\0' && *q != '.' && !(q[0] == '_' && q[1] == '_')) q++;
    if (*q == '\0') return 0;
    const char* next = *q == '.' ? q + 1 : q + 2;
    if (!is_lower(*next) && !(*next == 'O' && p[0] == 'O')) return 0;
    at = next;
  }
  return 0;
}

// An opcode missing from the table is reported through error, so callers need not test for null.
const char* ada_decoded_op_name(exp_opcode op) {
  for (const ada_opname_map* m = ada_opname_table; m->encoded != nullptr; m++)
    if (m->op == op) return m->decoded;
  error(_("Could not find operator name for opcode"));
}

// Returns a pointer into the argument, so the result lives no longer than the argument does.
const char* ada_unqualified_name(const char* decoded) {
  const char* dot = strrchr(decoded, '.');
  return dot != nullptr ? dot + 1 : decoded;
}

// The previous result is freed before str is read, so str must not be a string this function
// returned earlier.
char* add_angle_brackets(const char* str) {
  static char* result = nullptr;
  xfree(result);
  result = xstrprintf("<%s>", str);
  return result;
}

// Length of the name before the first "___", for example 3 for "rec___XVE", or the whole length
// when there is none. A null name gives 0.
int ada_name_prefix_len(const char* name) {
  if (name == nullptr) return 0;
  const char* p = strstr(name, "___");
  return p == nullptr ? static_cast<int>(strlen(name)) : static_cast<int>(p - name);
}

int is_suffix(const char* str, const char* suffix) {
  if (str == nullptr) return 0;
  size_t len1 = strlen(str);
  size_t len2 = strlen(suffix);
  return len1 >= len2 && strcmp(str + len1 - len2, suffix) == 0;
}

// Accepts the field under its plain name or with a "___" suffix other than one ending in "___XVN".
// The ordinary definition here replaces the weak one and also lets a null field name through as no
// match.
int field_name_match(const char* field_name, const char* target) {
  if (field_name == nullptr) return 0;
  size_t len = strlen(target);
  return strncmp(field_name, target, len) == 0 &&
         (field_name[len] == '\0' ||
          (strncmp(field_name + len, "___", 3) == 0 && strcmp(field_name + strlen(field_name) - 6, "___XVN") != 0));
}

// Judges whether a symbol should be left out of listings. Names that are empty or start with an
// underscore after "_ada_" is removed are suppressed, as are those with a "___" suffix that does
// not go on with 'X'.
int is_suppressed_name(const char* encoded) {
  if (strncmp(encoded, "_ada_", 5) == 0) encoded += 5;
  if (encoded[0] == '_' || encoded[0] == '\0') return 1;
  const char* p = strstr(encoded, "___");
  if (p != nullptr && p[3] != 'X') return 1;
  // Upper-case letters other than 'X' inside a component mark names the compiler made;
  // an 'O' that starts an operator's encoding does not.
  int len = p != nullptr ? static_cast<int>(p - encoded) : static_cast<int>(strlen(encoded));
  for (int i = len - 1; i > 0; i--) {
    // A capital right after an underscore is accepted, as in "pk__Oadd". In "fooTK" the 'K'
    // follows a 'T', so the name is suppressed.
    if (!is_upper(encoded[i]) || encoded[i] == 'X' || encoded[i - 1] == '_') continue;
    if (encoded[i] == 'O') {
      bool op = false;
      for (const ada_opname_map* m = ada_opname_table; m->encoded != nullptr && !op; m++)
        op = strncmp(m->encoded, encoded + i, strlen(m->encoded)) == 0;
      if (op) continue;
    }
    return 1;
  }
  return 0;
}

int ada_suppress_symbol_printing(symbol* sym) {
  if (SYMBOL_DOMAIN(sym) == STRUCT_DOMAIN) return 1;
  return is_suppressed_name(SYMBOL_LINKAGE_NAME(sym));
}

// Returns null when neither symbol exists. The text is in a static array that the next call
// overwrites.
const char* ada_main_name() {
  minimal_symbol* msym = lookup_minimal_symbol(ADA_MAIN_PROGRAM_SYMBOL_NAME, nullptr, nullptr);
  if (msym == nullptr) msym = lookup_minimal_symbol(ADA_BINDER_MAIN_PROGRAM_SYMBOL_NAME, nullptr, nullptr);
  if (msym == nullptr) return nullptr;
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msym);
  if (addr == 0) error(_("Invalid address for Ada main program name."));
  size_t k = 0;
  // Reads byte by byte, so a read error ends the name and keeps what came before. At most 1023
  // characters are taken, which leaves room for the terminator.
  for (; k < sizeof main_program_name - 1; k++) {
    unsigned char c;
    if (target_read_memory(addr + k, &c, 1) != 0 || c == 0) break;
    main_program_name[k] = static_cast<char>(c);
  }
  main_program_name[k] = '\0';
  return main_program_name;
}

// "adainit" is the start-up routine the GNAT binder generates, so a program that has it is taken
// to be Ada. Otherwise the language passed in is returned.
enum language ada_update_initial_language(enum language lang) {
  if (lookup_minimal_symbol("adainit", nullptr, nullptr) != nullptr) return language_ada;
  return lang;
}
