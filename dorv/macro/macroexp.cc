// The macro expander: object-like and function-like macros, argument gathering and
// pre-expansion, rescanning under a guard against recursion, and spaces put between
// tokens that would otherwise fuse.
#include "dorv/macro/macroexp.h"

#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/macro/macro_lex.h"
#include "dorv/macro/macro_text.h"
#include "dorv/macro/macrotab.h"
#include "dorv/text/utils.h"

namespace {

// The names whose expansions are being rescanned, innermost first.
struct expansion_guard {
  const char* name;
  const expansion_guard* next;
};

bool guarded(const expansion_guard* guard, const std::string& name) {
  for (; guard != nullptr; guard = guard->next)
    if (name == guard->name) return true;
  return false;
}

bool is_token(const macro_text& tok, const char* text) {
  size_t n = strlen(text);
  return static_cast<size_t>(tok.len) == n && memcmp(tok.text, text, n) == 0;
}

// Expansions nest through arguments as deep as the text nests them; past this depth the
// expansion stops with an error rather than exhaust the stack.
constexpr int max_nesting = 1000;

struct expander {
  macro_lookup_ftype* lookup;
  void* baton;
  int depth = 0;

  void scan(macro_text* dest, macro_text* src, const expansion_guard* guard);
  bool maybe_expand(macro_text* dest, const macro_text& first, macro_text* rest, const expansion_guard* guard);
  bool expand(const std::string& name, const macro_definition* def, macro_text* dest, macro_text* rest,
              const expansion_guard* guard);
  void substitute_args(macro_text* dest, const macro_definition* def, const std::vector<macro_text>& args,
                       const expansion_guard* guard);
};

// Whether the token that starts at last_token in dest still ends at boundary.
bool ends_at(const macro_text* dest, int boundary) {
  lex_result r = lex_token(dest->text + dest->last_token, dest->text + dest->len);
  return r.error == nullptr && r.found && r.start + r.len == dest->text + boundary;
}

// Whitespace and comments skipped in the source go to the output verbatim and separate
// what follows from the output's last token; when nothing was skipped that token stays
// the one a following token could fuse with.
void copy_skipped(macro_text* dest, const char* from, const char* to) {
  if (to == from) return;
  dest->append(from, static_cast<int>(to - from));
  dest->last_token = dest->len;
}

void append_tokens_without_splicing(macro_text* dest, const macro_text& src) {
  dorv_assert(src.last_token != -1);
  dorv_assert(dest->last_token != -1);
  int original = dest->len;
  dest->append(src.text, src.len);
  if (dest->last_token == original || ends_at(dest, original)) {
    dest->last_token = original + src.last_token;
    return;
  }
  // The tokens fused, or "/" and "*" began a comment: keep them apart with a space.
  dest->len = original;
  dest->append_char(' ');
  dest->append(src.text, src.len);
  if (!ends_at(dest, original)) internal_error(__FILE__, __LINE__, _("unable to avoid splicing tokens during macro expansion"));
  dest->last_token = original + 1 + src.last_token;
}

void expander::scan(macro_text* dest, macro_text* src, const expansion_guard* guard) {
  dorv_assert(src->shared);
  dorv_assert(!dest->shared);
  for (;;) {
    const char* before = src->text;
    macro_text tok;
    if (!get_token(&tok, src)) break;
    copy_skipped(dest, before, tok.text);
    if (!maybe_expand(dest, tok, src, guard)) append_tokens_without_splicing(dest, tok);
  }
  copy_skipped(dest, src->text, src->text + src->len);
  src->text += src->len;
  src->len = 0;
}

bool expander::maybe_expand(macro_text* dest, const macro_text& first, macro_text* rest,
                            const expansion_guard* guard) {
  dorv_assert(first.shared);
  dorv_assert(rest->shared);
  dorv_assert(!dest->shared);
  if (!first.is_identifier) return false;
  std::string name(first.text, static_cast<size_t>(first.len));
  // A name produced by its own expansion stays as it is.
  if (guarded(guard, name)) return false;
  const macro_definition* def = lookup(name.c_str(), baton);
  if (def == nullptr) return false;
  return expand(name, def, dest, rest, guard);
}

// The arguments of an invocation of name, as windows into rest; false (with nothing
// consumed) when no "(" follows.
bool gather_arguments(const std::string& name, macro_text* rest, std::vector<macro_text>* args) {
  macro_text saved = macro_text::window(rest->text, rest->len);
  macro_text tok;
  if (!get_token(&tok, rest) || !is_token(tok, "(")) {
    *rest = std::move(saved);
    return false;
  }
  args->reserve(6);
  int depth = 0;
  for (;;) {
    macro_text arg = macro_text::window(rest->text, 0);
    bool has_tokens = false;
    for (;;) {
      if (!get_token(&tok, rest)) error(_("Malformed argument list for macro `%s'."), name.c_str());
      if (depth == 0 && (is_token(tok, ",") || is_token(tok, ")"))) break;
      if (is_token(tok, "(")) depth++;
      if (is_token(tok, ")")) depth--;
      if (!has_tokens) arg.text = tok.text;
      has_tokens = true;
      arg.len = static_cast<int>(tok.text + tok.len - arg.text);
    }
    args->push_back(std::move(arg));
    if (is_token(tok, ")")) return true;
  }
}

void expander::substitute_args(macro_text* dest, const macro_definition* def, const std::vector<macro_text>& args,
                               const expansion_guard* guard) {
  dorv_assert(dest->len == 0);
  macro_text replacement = macro_text::window(def->replacement, static_cast<int>(strlen(def->replacement)));
  for (;;) {
    const char* before = replacement.text;
    macro_text tok;
    if (!get_token(&tok, &replacement)) break;
    copy_skipped(dest, before, tok.text);
    if (is_token(tok, "#")) error(_("Stringification is not implemented yet."));
    if (is_token(tok, "##")) error(_("Token splicing is not implemented yet."));
    if (tok.is_identifier && is_token(tok, "__VA_ARGS__")) error(_("Variable-arity macros not implemented yet."));
    int param = -1;
    if (tok.is_identifier)
      for (int i = 0; i < def->argc && param < 0; i++)
        if (is_token(tok, def->argv[i])) param = i;
    if (param >= 0) {
      // Arguments are expanded completely first, in the invocation's own context.
      macro_text arg = macro_text::window(args[static_cast<size_t>(param)].text, args[static_cast<size_t>(param)].len);
      scan(dest, &arg, guard);
    } else {
      append_tokens_without_splicing(dest, tok);
    }
  }
  copy_skipped(dest, replacement.text, replacement.text + replacement.len);
}

bool expander::expand(const std::string& name, const macro_definition* def, macro_text* dest, macro_text* rest,
                      const expansion_guard* guard) {
  expansion_guard new_guard{name.c_str(), guard};
  if (depth >= max_nesting) error(_("Macro expansion of `%s' nested too deeply."), name.c_str());
  struct nesting {
    int& depth;
    explicit nesting(int& d) : depth(d) { depth++; }
    ~nesting() { depth--; }
  } nest(depth);
  if (def->kind == macro_object_like) {
    macro_text replacement = macro_text::window(def->replacement, static_cast<int>(strlen(def->replacement)));
    scan(dest, &replacement, &new_guard);
    return true;
  }
  if (def->kind != macro_function_like) internal_error(__FILE__, __LINE__, _("bad macro definition kind"));
  if (def->argc >= 1 && strcmp(def->argv[def->argc - 1], "...") == 0) error(_("Varargs macros not implemented yet."));
  std::vector<macro_text> args;
  if (!gather_arguments(name, rest, &args)) return false;
  int argc = static_cast<int>(args.size());
  // An empty pair of parentheses invokes a macro of no parameters as well as one of one.
  if (argc != def->argc && !(argc == 1 && args[0].len == 0 && def->argc == 0))
    error(_("Wrong number of arguments to macro `%s' (expected %d, got %d)."), name.c_str(), def->argc, argc);
  macro_text substituted;
  substituted.last_token = 0;
  substitute_args(&substituted, def, args, guard);
  substituted.append("", 0);  // an empty body still has a buffer to point into
  macro_text body = macro_text::window(substituted.text, substituted.len);
  scan(dest, &body, &new_guard);
  return true;
}

}  // namespace

char* macro_expand(const char* source, macro_lookup_ftype* lookup_func, void* lookup_baton) {
  expander e{lookup_func, lookup_baton};
  macro_text src = macro_text::window(source, static_cast<int>(strlen(source)));
  macro_text dest;
  dest.last_token = 0;
  e.scan(&dest, &src, nullptr);
  return dest.release();
}

char* macro_expand_once(const char*, macro_lookup_ftype*, void*) { error(_("Expand-once not implemented yet.")); }

char* macro_expand_next(const char** lexptr, macro_lookup_ftype* lookup_func, void* lookup_baton) {
  expander e{lookup_func, lookup_baton};
  macro_text src = macro_text::window(*lexptr, static_cast<int>(strlen(*lexptr)));
  macro_text tok;
  if (!get_token(&tok, &src)) return nullptr;
  macro_text dest;
  dest.last_token = 0;
  if (!e.maybe_expand(&dest, tok, &src, nullptr)) return nullptr;
  *lexptr = src.text;
  return dest.release();
}
