/*
 * Turns macro definitions, macro calls and repeat blocks into plain text for the statement reader.
 * A block is gathered as raw lines, its parameters are replaced, and the result is pushed as a new
 * input buffer that is read next. Macros stay in a table under lowercase names, and a call parses
 * its arguments into the stored formals before expanding the body through their hash; repeat
 * blocks are expanded at once and not kept. The alternate and mri_mode flags are shared state that
 * changes how names, separators and arguments are read. asm_macro_init has to run first, because
 * it installs the hook through which calls arrive.
 */
#include "kwel/macro.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kwel/cond.h"
#include "kwel/directives.h"
#include "kwel/expr.h"
#include "kwel/frags.h"
#include "kwel/input.h"
#include "kwel/messages.h"
#include "kwel/symbols.h"
#include "support/safe_ctype.h"
#include "zel/zel.h"

namespace {

enum formal_kind { FORMAL_OPTIONAL = 0, FORMAL_REQUIRED = 1, FORMAL_VARARG = 2 };

// One parameter. An empty actual counts as not given, so default_value is used in its place.
struct asm_macro_formal {
  std::string name;
  std::string default_value;
  std::string actual;
  // Position from 0 for ordinary parameters. Negative values mark special ones: -1 the qualifier
  // of a call, -2 NARG, -3 a LOCAL name. Positional arguments skip formals with a negative index.
  int index = 0;
  formal_kind kind = FORMAL_OPTIONAL;
};

struct asm_macro {
  std::string body;
  // Owns the formals; hash only points at them. Each is allocated separately, so those pointers
  // stay valid while the vector grows.
  std::vector<std::unique_ptr<asm_macro_formal>> formals;
  // Looks formals up by name, case kept. An entry may be null after a LOCAL name has gone out of
  // use, so lookups test the pointer as well as the key.
  std::unordered_map<std::string, asm_macro_formal*> hash;
  std::string name;
  // Kept as a pointer, not a copy, so the name must outlive the macro; errors found during later
  // calls still use it.
  const char* file = nullptr;
  unsigned line = 0;
};

// Keyed by lowercase name. Purging leaves a null entry behind, so a key that is present does not
// prove that the macro exists.
std::unordered_map<std::string, std::unique_ptr<asm_macro>> macros;
// Lets macro_try_call return at once for sources without macros. It stays true after a purge.
bool any_defined = false;
bool alternate = false;
bool mri_mode = false;
// The value of \@, raised once per expanded call after its body is done, so all uses in one body
// agree and the first call gives 0.
unsigned macro_number = 0;
// Numbers the names made for LOCAL. It is never reset, so two expansions of the same macro get
// different labels.
unsigned local_counter = 0;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '"' || c == ';' || c == '(' || c == ')' ||
         ((alternate || mri_mode) && (c == '<' || c == '>'));
}
size_t skip_blanks(const std::string& s, size_t i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(TOLOWER(c));
  return s;
}

// A name: a name start, name characters.
size_t get_token(const std::string& s, size_t i, std::string* out) {
  out->clear();
  if (i < s.size() && (is_name_beginner(s[i]) || (mri_mode && s[i] == '.'))) {
    while (i < s.size() && is_part_of_name(s[i])) *out += s[i++];
    // In alternate mode an & directly after a name only marks its end, and is dropped.
    if (alternate && i < s.size() && s[i] == '&') ++i;
  }
  return i;
}

// Appends the content of one or more adjoining quoted pieces without their delimiters, so "a"<b>
// gives ab. Returns the index after the last piece; a piece that is not closed runs to the end of
// the text.
size_t quoted_text(const std::string& s, size_t i, std::string* out) {
  while (i < s.size() && (s[i] == '"' || s[i] == '<' || (alternate && s[i] == '\''))) {
    if (s[i] == '<') {
      // Nested brackets are kept as text and only the outermost pair is removed: <a<b>c> gives
      // a<b>c.
      int depth = 1;
      ++i;
      while (i < s.size()) {
        char c = s[i];
        // An exclamation mark takes the next character literally, so <a!>b> gives a>b and the
        // first > does not close the piece.
        if (c == '!' && i + 1 < s.size()) {
          *out += s[i + 1];
          i += 2;
          continue;
        }
        if (c == '<') ++depth;
        else if (c == '>' && --depth == 0) {
          ++i;
          break;
        }
        *out += c;
        ++i;
      }
    } else {
      char q = s[i++];
      while (i < s.size()) {
        char c = s[i];
        // Both characters of a backslash pair are kept, as the escape is still to be interpreted
        // when the expansion is read. The pair also keeps an escaped quote from ending the piece.
        if (c == '\\' && i + 1 < s.size()) {
          *out += c;
          *out += s[i + 1];
          i += 2;
          continue;
        }
        if (alternate && c == '!' && i + 1 < s.size()) {
          *out += s[i + 1];
          i += 2;
          continue;
        }
        if (c == q) {
          // A doubled quote stands for one: "a""b" gives a"b.
          if (i + 1 < s.size() && s[i + 1] == q) {
            *out += q;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        *out += c;
        ++i;
      }
    }
  }
  return i;
}

// Evaluates the expression at index of text with the statement reader's expression
// parser; a result that is not a constant is the error message. The index after the
// expression.
size_t macro_expression_callback(const char* message, size_t index, const std::string& text, int32_t* value) {
  std::string buffer = text;  // NUL-terminated for the parser
  expr_rec e;
  size_t end;
  {
    ixo::input_redirect argument(buffer.data() + index, buffer.data() + buffer.size());
    expr(0, &e, expr_evaluate);
    // Taken inside the block, where input_pointer still runs through buffer. As buffer is a copy
    // of the text from its start, the offset is also valid in text.
    end = static_cast<size_t>(input_pointer - buffer.data());
  }
  if (e.op != op_constant) report_error("%s", message);
  *value = e.add_number;
  return end;
}

// Reads one argument into out and returns the index of the character that stopped it, leaving any
// comma for the caller. An empty argument, as between the commas of a,,b, gives an empty out and
// does not advance past the comma.
size_t argument_text(const std::string& s, size_t i, std::string* out) {
  out->clear();
  i = skip_blanks(s, i);
  // In a form like h'1f the quote belongs to the number. Without this case the loop below would
  // take it as the start of a string and run past the next comma.
  if (i + 2 < s.size() + 0 && strchr("bBqQhHdD", s[i]) && s[i + 1] == '\'' && i + 2 < s.size()) {
    while (i < s.size() && !is_separator(s[i])) *out += s[i++];
    return i;
  }
  if (alternate && i < s.size() && s[i] == '%') {
    // %EXPR: the argument is the expression's value in decimal.
    int32_t value;
    i = macro_expression_callback("% operator needs absolute expression", i + 1, s, &value);
    *out = std::to_string(value);
    return i;
  }
  if (i < s.size() && (s[i] == '"' || ((alternate || mri_mode) && s[i] == '<') || (alternate && s[i] == '\''))) {
    bool quote = s[i] != '<';
    i = quoted_text(s, i, out);
    // quoted_text removed the delimiters, so a string gets double quotes again here, even if it
    // was written with single ones. Text in angle brackets stays bare.
    if (alternate && quote) *out = "\"" + *out + "\"";
    return i;
  }
  // Commas and blanks inside brackets do not end the argument: 4(r1, r2),x yields 4(r1, r2) and
  // stops at the last comma.
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (depth == 0 && (c == ',' || is_blank(c) || ((alternate || mri_mode) && c == '<'))) break;
    // A string within an argument is copied whole with its quotes, so separators and brackets
    // inside it have no effect.
    if (c == '"' || c == '\'') {
      char q = c;
      *out += s[i++];
      while (i < s.size() && s[i] != q) *out += s[i++];
      if (i < s.size()) *out += s[i++];
      continue;
    }
    if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    *out += c;
    ++i;
  }
  return i;
}

// The next statement of the current input, appended to buf; its end character or 0.
char next_source_line(std::string* buf) {
  for (;;) {
    if (input_pointer && input_pointer < input_limit) {
      // A newline just before the pointer means that a new line starts here. The gathered lines
      // bypass the statement reader, so they have to be counted here.
      if (input_pointer[-1] == '\n') bump_line_counters();
      char* end = statement_end(input_pointer, false);
      buf->append(input_pointer, end);
      char c = *end;
      input_pointer = end < input_limit ? end + 1 : input_limit;
      return c ? c : '\n';
    }
    // The current buffer is used up, so go on with the next one. A null limit means the input has
    // ended, and gather_block then fails.
    char* limit = input_scrub_next_buffer(&input_pointer);
    if (!limit) {
      input_pointer = input_limit = nullptr;
      return 0;
    }
    input_limit = limit;
  }
}

// Tests for a whole word at i, ignoring case: IRP does not match at irpc, because the c continues
// the name. i must not exceed the size of s, or the unsigned subtraction wraps.
bool word_at(const std::string& s, size_t i, const char* word) {
  size_t n = strlen(word);
  if (s.size() - i < n || strncasecmp(s.c_str() + i, word, n) != 0) return false;
  return i + n == s.size() || !is_part_of_name(s[i + n]);
}

// Collects lines up to the matching end word; nested openers are counted.
bool gather_block(const char* from, const char* to, std::string* buf) {
  // Starts at 1 for the opener that the caller has already read. Each nested opener adds one and
  // each end word takes one off; the block ends at 0.
  int depth = 1;
  std::vector<const char*> openers;
  // ENDR closes every kind of repeat block, so all their openers count. With REPT alone, the end
  // of an inner irp would close the outer block.
  if (strcasecmp(to, "ENDR") == 0) openers = {"IRPC", "IRP", "IREPC", "IREP", "REPT", "REP"};
  else openers = {from};
  for (;;) {
    size_t line_start = buf->size();
    char end = next_source_line(buf);
    if (!end) return false;
    size_t i = skip_blanks(*buf, line_start);
    // The point to which buf is cut back when the end word is found. It moves past labels, so for
    // "x: .endm" the body keeps "x: " and the label is still defined by the expansion.
    size_t cut = line_start;
    for (;;) {
      size_t j = i;
      std::string tok;
      j = get_token(*buf, j, &tok);
      if (tok.empty()) break;
      j = skip_blanks(*buf, j);
      if (j < buf->size() && (*buf)[j] == ':') {
        i = skip_blanks(*buf, j + 1);
        cut = i;
        continue;
      }
      break;
    }
    // Directives need their dot except in MRI mode, where the bare word counts too.
    if (i < buf->size() && ((*buf)[i] == '.' || mri_mode)) {
      size_t k = (*buf)[i] == '.' ? i + 1 : i;
      for (const char* o : openers) {
        if (word_at(*buf, k, o)) {
          ++depth;
          break;
        }
      }
      if (word_at(*buf, k, to) && --depth == 0) {
        buf->resize(cut);
        return true;
      }
    }
    *buf += end;
  }
}


// Replaces the name at *i by its value and moves *i past it; returns false with *i unchanged when
// there is no name. kind is the character that may close the name and is then dropped: with n=3,
// x_&n&_y becomes x_3_y. An unknown name is written back with its & or backslash, or bare when
// copy_unknown is set, so text that is not a parameter survives.
bool substitute(const std::string& body, size_t* i, char kind, const std::unordered_map<std::string, asm_macro_formal*>& hash,
                std::string* out, bool copy_unknown) {
  std::string tok;
  size_t j = get_token(body, *i, &tok);
  if (tok.empty()) return false;
  if (!mri_mode && j < body.size() && body[j] == kind) ++j;
  auto it = hash.find(tok);
  if (it != hash.end() && it->second) {
    *out += it->second->actual.empty() ? it->second->default_value : it->second->actual;
  } else if (kind == '&') {
    *out += "&" + tok;
  } else if (copy_unknown) {
    *out += tok;
  } else {
    *out += "\\" + tok;
  }
  *i = j;
  return true;
}

// Expands a body with the formals' values; an error text or "".
std::string body_expand(const std::string& body, std::string* out, std::unordered_map<std::string, asm_macro_formal*>& hash,
                        const asm_macro* macro) {
  // Owns the LOCAL names of this expansion; hash points at them only until the function returns.
  std::vector<std::unique_ptr<asm_macro_formal>> locals;
  std::string error;
  unsigned body_line = 0;
  bool in_quote = false;
  size_t i = 0;
  while (i < body.size() && error.empty()) {
    char c = body[i];
    if (c == '&' && !mri_mode) {
      ++i;
      if (!substitute(body, &i, '&', hash, out, false)) *out += '&';
      continue;
    }
    if (c == '&') {
      // MRI: &&name substitutes name; a single & is itself.
      if (i + 1 < body.size() && body[i + 1] == '&') {
        size_t j = i + 2;
        if (substitute(body, &j, '\'', hash, out, true)) {
          i = j;
          continue;
        }
      }
      *out += c;
      ++i;
      continue;
    }
    if (mri_mode && c == '\\' && i + 1 < body.size() && ISALNUM(body[i + 1])) {
      // MRI: \N is the Nth argument (letters count on from 10), \0 the qualifier.
      char n = body[i + 1];
      // Turned into the position of the argument: \1 looks for index 0, \A is 10 and looks for
      // index 9, and \0 looks for -1, the qualifier. If nothing matches, the two characters vanish
      // from the output.
      int index = ISDIGIT(n) ? n - '0' : ISUPPER(n) ? n - 'A' + 10 : n - 'a' + 10;
      for (const auto& [name, f] : hash)
        if (f && f->index == index - 1) {
          *out += f->actual.empty() ? f->default_value : f->actual;
          break;
        }
      i += 2;
      continue;
    }
    if (c == '"' || (mri_mode && c == '\'')) {
      // Followed so that == inside a string is left alone. Parameters are still replaced within
      // quotes.
      in_quote = !in_quote;
      *out += c;
      ++i;
      continue;
    }
    if (mri_mode && !in_quote && c == '=' && i + 1 < body.size() && body[i + 1] == '=') {
      // MRI: ==name is -1 when the argument was given, else 0.
      std::string tok;
      size_t j = get_token(body, i + 2, &tok);
      auto it = tok.empty() ? hash.end() : hash.find(tok);
      if (it != hash.end() && it->second) {
        *out += it->second->actual.empty() ? "0" : "-1";
        i = j;
      } else {
        *out += "==";
        i += 2;
      }
      continue;
    }
    if (c == '\\' && i + 1 < body.size()) {
      char n = body[i + 1];
      // \(text) copies text as it stands, with no replacement inside. An empty \() writes nothing
      // and so can separate a name from what follows: \n()x with n=3 gives 3x.
      if (n == '(') {
        size_t close = body.find(')', i + 2);
        if (close == std::string::npos) {
          // For a macro the error is reported here and the returned text stays empty, so the part
          // expanded so far is still used. Repeat blocks pass a null macro and get the text back
          // to report themselves.
          if (macro) report_error_at(macro->file, macro->line + body_line, "missing `)'");
          else error = "missing `)'";
          break;
        }
        out->append(body, i + 2, close - i - 2);
        i = close + 1;
        continue;
      }
      if (n == '@') {
        *out += std::to_string(macro_number);
        i += 2;
        continue;
      }
      if (n == '&') {
        *out += "\\&";
        i += 2;
        continue;
      }
      ++i;
      // A name that is not a parameter keeps its backslash, so \n in a string passes through
      // unless n is a formal.
      if (!substitute(body, &i, '\'', hash, out, false)) *out += '\\';
      continue;
    }
    // In these modes parameters are replaced without any prefix, so each name in the body is
    // looked up and unknown ones are copied.
    if ((alternate || mri_mode) && is_name_beginner(c)) {
      // LOCAL is recognized only for macros, not for repeat blocks. The line itself produces no
      // output apart from its newline.
      if (macro && word_at(body, i, "LOCAL") && i + 5 < body.size() && is_blank(body[i + 5])) {
        size_t j = i + 5;
        for (;;) {
          j = skip_blanks(body, j);
          if (j < body.size() && body[j] == ',') j = skip_blanks(body, j + 1);
          std::string tok;
          j = get_token(body, j, &tok);
          if (tok.empty()) break;
          if (hash.count(tok) && hash[tok]) {
            report_error_at(macro->file, macro->line + body_line, "`%s' was already used as parameter (or another local) name",
                            tok.c_str());
            continue;
          }
          auto f = std::make_unique<asm_macro_formal>();
          f->name = tok;
          f->index = -3;
          char name[16];
          // The first name made is .LL0001. Its uses further down are replaced through hash like
          // those of any parameter.
          snprintf(name, sizeof name, ".LL%04x", ++local_counter);
          f->actual = name;
          hash[tok] = f.get();
          locals.push_back(std::move(f));
        }
        while (j < body.size() && body[j] != '\n') ++j;
        i = j;
        continue;
      }
      if (!substitute(body, &i, '\'', hash, out, true)) *out += body[i++];
      continue;
    }
    if (c == '\n') ++body_line;
    *out += c;
    ++i;
  }
  // The formals in locals are freed on return, so their entries must not keep pointing at them.
  // Null makes the name unknown again, and the next call can declare it anew.
  for (auto& f : locals) hash[f->name] = nullptr;
  return error;
}

// Parses the formals of a definition.
void parse_formals(asm_macro* m, const std::string& text, size_t* pos) {
  size_t i = *pos;
  int index = 0;
  for (;;) {
    std::string tok;
    size_t j = get_token(text, i, &tok);
    if (tok.empty()) break;
    i = j;
    auto f = std::make_unique<asm_macro_formal>();
    f->name = tok;
    i = skip_blanks(text, i);
    if (i < text.size() && text[i] == ':' && !mri_mode) {
      std::string q;
      i = get_token(text, i + 1, &q);
      if (q.empty())
        report_error_at(m->file, m->line, "Missing parameter qualifier for `%s' in macro `%s'", tok.c_str(), m->name.c_str());
      else if (q == "req") f->kind = FORMAL_REQUIRED;
      else if (q == "vararg") f->kind = FORMAL_VARARG;
      else
        report_error_at(m->file, m->line, "`%s' is not a valid parameter qualifier for `%s' in macro `%s'", q.c_str(),
                        tok.c_str(), m->name.c_str());
      i = skip_blanks(text, i);
    }
    if (i < text.size() && text[i] == '=') {
      i = argument_text(text, i + 1, &f->default_value);
      i = skip_blanks(text, i);
      if (f->kind == FORMAL_REQUIRED) {
        report_warning_at(m->file, m->line, "Pointless default value for required parameter `%s' in macro `%s'",
                          tok.c_str(), m->name.c_str());
        f->default_value.clear();
      }
    }
    f->index = index++;
    if (m->hash.count(tok))
      report_error_at(m->file, m->line, "A parameter named `%s' already exists for macro `%s'", tok.c_str(), m->name.c_str());
    else
      m->hash[tok] = f.get();
    bool vararg = f->kind == FORMAL_VARARG;
    m->formals.push_back(std::move(f));
    // A vararg takes the rest of a call's arguments, so nothing may follow it. Further text is
    // left for s_macro to reject.
    if (vararg) break;
    i = skip_blanks(text, i);
    if (i < text.size() && text[i] == ',') {
      i = skip_blanks(text, i + 1);
      if (i >= text.size()) {
        // Steps back so that a comma ending the text is not taken as read: for "a," i returns from
        // 2 to 1, and s_macro finds text left over.
        --i;
        break;
      }
    }
  }
  *pos = i;
  if (mri_mode) {
    // NARG: the count of arguments a call gives.
    if (m->hash.count("NARG"))
      report_error_at(m->file, m->line, "Reserved word `%s' used as parameter in macro `%s'", "NARG", m->name.c_str());
    auto f = std::make_unique<asm_macro_formal>();
    f->name = "NARG";
    f->index = -2;
    m->hash["NARG"] = f.get();
    m->formals.push_back(std::move(f));
  }
}

// Makes text the current input. The present input_pointer is handed over as the place to resume,
// so callers must first move it past their own statement and block.
void push_expansion(const std::string& text) {
  input_scrub_include_sb(text, input_pointer, true);
  input_limit = input_scrub_next_buffer(&input_pointer);
}

// The rest of the statement at the pointer, the pointer left at its end.
std::string rest_of_statement() {
  char* end = statement_end(input_pointer, false);
  std::string s(input_pointer, end);
  input_pointer = end;
  return s;
}

}  // namespace

void asm_macro_init(bool alt, bool mri) {
  alternate = alt;
  mri_mode = mri;
  // Installs the call handler that the statement reader uses for names that may be macros.
  macro_try_call_hook = macro_try_call;
}

void asm_macro_set_alternate(bool on) { alternate = on; }
void asm_macro_set_mri(bool on) { mri_mode = on; }

// Defines a macro. The body is gathered before the header is checked, so a bad header does not
// leave the body to be assembled as ordinary statements. The first error found is kept, and with
// an error nothing is stored.
void s_macro(int) {
  const char* file;
  unsigned line;
  input_where(&file, &line);
  std::string text = rest_of_statement();
  // Steps over the end of the header statement so that gathering starts with the body.
  if (*input_pointer) ++input_pointer;
  auto m = std::make_unique<asm_macro>();
  m->file = file;
  m->line = line;
  const char* error = nullptr;
  if (!gather_block("MACRO", "ENDM", &m->body)) error = "unexpected end of file in macro `%s' definition";
  size_t i = skip_blanks(text, 0);
  // With a label on the line, the label is the name and the whole text holds the formals,
  // optionally in parentheses. Otherwise the name comes first.
  if (line_label) {
    m->name = symbol_name_of(line_label);
    if (i < text.size() && text[i] == '(') {
      ++i;
      parse_formals(m.get(), text, &i);
      i = skip_blanks(text, i);
      if (i >= text.size() || text[i] != ')') {
        if (!error) error = "missing `)' after formals in macro definition `%s'";
      } else {
        i = skip_blanks(text, i + 1);
      }
    } else {
      parse_formals(m.get(), text, &i);
    }
  } else {
    i = get_token(text, i, &m->name);
    if (m->name.empty() && !error) error = "Missing macro name";
    i = skip_blanks(text, i);
    bool comma = i < text.size() && text[i] == ',';
    if (comma) i = skip_blanks(text, i + 1);
    // A comma after the name with nothing behind it is accepted as an empty list.
    if (!(comma && i >= text.size())) parse_formals(m.get(), text, &i);
  }
  i = skip_blanks(text, i);
  if (i < text.size() && !error) error = "Bad parameter list for macro `%s'";
  // Lowered only now, so messages about the formals show the name as written.
  m->name = lower(m->name);
  // A purged macro has a null entry and may be defined again.
  if (!error && macros.count(m->name) && macros[m->name]) error = "Macro `%s' was already defined";
  if (error) {
    report_error_at(file, line, error, m->name.c_str());
    return;
  }
  // The label served as the macro's name, so it becomes an absolute symbol of value 0 and not an
  // address in the current section.
  if (line_label) {
    S_SET_SEGMENT(line_label, &zel_abs_section);
    symbol_assign_value(line_label, 0);
    line_label->sy_frag = &zero_address_frag;
  }
  std::string name = m->name;
  macros[name] = std::move(m);
  any_defined = true;
  if (name[0] == '.' && directive_exists(name.c_str() + 1))
    report_warning_at(file, line, "attempt to redefine pseudo-op `%s' ignored", name.c_str());
}

// Called with a name from the source; false means it is no macro and the input is untouched. Once
// a macro is found the result is true even if the arguments are wrong: the error is reported, and
// an empty expansion replaces the call.
bool macro_try_call(char end_char, const char* name) {
  if (!any_defined) return false;
  std::string called = lower(name);
  std::string qualifier;
  bool qualified = false;
  auto it = macros.find(called);
  if ((it == macros.end() || !it->second) && mri_mode) {
    // MRI: NAME.QUALIFIER calls NAME, the qualifier being its \0.
    size_t dot = called.find('.', 1);
    if (dot != std::string::npos && dot + 1 < called.size()) {
      it = macros.find(called.substr(0, dot));
      qualifier = std::string(name).substr(dot + 1);
      qualified = true;
    }
  }
  if (it == macros.end() || !it->second) return false;
  asm_macro* m = it->second.get();
  // The arguments: the text after the name to the end of the statement.
  *input_pointer = end_char;
  char* end = statement_end(input_pointer, false);
  std::string args(input_pointer, end);
  input_pointer = end < input_limit ? end + 1 : input_limit;
  // The formals are shared by all calls of the macro, so values from the last call must go or they
  // would hide the defaults.
  for (auto& f : m->formals) f->actual.clear();
  std::vector<std::unique_ptr<asm_macro_formal>> unnamed;
  asm_macro_formal qualifier_formal;
  if (qualified) {
    qualifier_formal.index = -1;
    qualifier_formal.actual = qualifier;
    // Borrowed from the stack, hence the erase before returning. The index of -1 is what \0 finds.
    m->hash[""] = &qualifier_formal;
  }
  std::string failure;
  size_t i = skip_blanks(args, 0);
  size_t next_formal = 0;
  bool keyword_seen = false;
  int counted = 0;
  int next_index = 0;
  // The first index after the declared formals. With two formals it is 2, so a third argument is
  // reached as \3.
  for (auto& f : m->formals) next_index = std::max(next_index, f->index + 1);
  while (i < args.size() && failure.empty()) {
    size_t sep = i;
    while (sep < args.size() && !is_separator(args[sep]) && !(mri_mode && args[sep] == '\'')) ++sep;
    // Looks for = only before the first separator: a="x,y" is a keyword argument, but "x=y" starts
    // with a quote and is positional. Alternate mode has no keyword arguments.
    bool keyword = !alternate && std::string(args, i, sep - i).find('=') != std::string::npos;
    if (keyword) {
      std::string tok;
      size_t j = get_token(args, i, &tok);
      if (j >= args.size() || args[j] != '=') {
        failure = "confusion in formal parameters";
        break;
      }
      std::string value;
      auto f = m->hash.find(tok);
      if (f == m->hash.end() || !f->second) {
        report_error("Parameter named `%s' does not exist for macro `%s'", tok.c_str(), m->name.c_str());
        // The value is read and dropped, so that the arguments after it are still parsed.
        i = argument_text(args, j + 1, &value);
      } else {
        if (!f->second->actual.empty())
          report_warning("Value for parameter `%s' of macro `%s' was already specified", tok.c_str(), m->name.c_str());
        i = argument_text(args, j + 1, &f->second->actual);
      }
      keyword_seen = true;
    } else {
      if (keyword_seen) {
        failure = "can't mix positional and keyword arguments";
        break;
      }
      while (next_formal < m->formals.size() && m->formals[next_formal]->index < 0) ++next_formal;
      asm_macro_formal* f;
      if (next_formal < m->formals.size()) {
        f = m->formals[next_formal++].get();
      } else if (mri_mode) {
        // MRI: an argument beyond the formals gets an unnamed one, for \N.
        unnamed.push_back(std::make_unique<asm_macro_formal>());
        f = unnamed.back().get();
        f->index = next_index++;
        // The newline in the key keeps it apart from named formals; \N finds the entry by its
        // index.
        m->hash["\n" + std::to_string(f->index)] = f;
      } else {
        failure = "too many positional arguments";
        break;
      }
      if (f->kind == FORMAL_VARARG) {
        // Taken raw, with commas and quotes, so the body can pass the list on to another macro.
        f->actual.assign(args, i, std::string::npos);
        i = args.size();
      } else {
        i = argument_text(args, i, &f->actual);
      }
      if (!f->actual.empty()) ++counted;
    }
    if (mri_mode) {
      // MRI: a comma goes on to the next argument; a blank ends the list (the rest is
      // the comment field).
      if (i < args.size() && args[i] == ',') ++i;
      else break;
    } else {
      i = skip_blanks(args, i);
      if (i < args.size() && args[i] == ',') i = skip_blanks(args, i + 1);
    }
  }
  std::string expansion;
  if (failure.empty()) {
    for (auto& f : m->formals)
      if (f->kind == FORMAL_REQUIRED && f->actual.empty())
        report_error("Missing value for required parameter `%s' of macro `%s'", f->name.c_str(), m->name.c_str());
    if (mri_mode)
      for (auto& f : m->formals)
        if (f->index == -2) f->actual = std::to_string(counted);
    failure = body_expand(m->body, &expansion, m->hash, m);
    if (failure.empty()) ++macro_number;
  }
  // The unnamed formals and the qualifier last only for this call.
  for (auto& f : unnamed) m->hash.erase("\n" + std::to_string(f->index));
  if (qualified) m->hash.erase("");
  if (!failure.empty()) report_error("%s", failure.c_str());
  // Pushed after the hash is cleaned up. Macro calls inside the expansion are found only when the
  // reader gets to them, by which time this call no longer needs the formals.
  push_expansion(expansion);
  return true;
}

// Removes the listed macros. The name is ended in place for reading, and the overwritten character
// is put back afterwards, as it may be the comma that continues the list.
void s_purgem(int) {
  if (is_end_of_statement(*input_pointer)) {
    ++input_pointer;
    return;
  }
  for (;;) {
    skip_blank();
    char* start = input_pointer;
    char end = read_symbol_name_end();
    std::string name = lower(start);
    *input_pointer = end;
    auto it = macros.find(name);
    if (it == macros.end() || !it->second) report_warning("Attempt to purge non-existant macro `%s'", name.c_str());
    else it->second.reset();
    skip_blank();
    if (*input_pointer != ',') break;
    ++input_pointer;
  }
  demand_empty_rest_of_line();
}

// Drops the conditionals opened in this expansion, which will not reach their ends, then skips to
// the end of the buffer so the rest of the expansion is not read.
void s_exitm(int) {
  cond_drop_macro_frames(macro_nesting_level());
  input_pointer = input_limit;
}

void s_altmacro(int on) {
  demand_empty_rest_of_line();
  asm_macro_set_alternate(on != 0);
}

// Reached by an end word on its own, since gather_block consumes those that close a block. endr
// chooses between the two wordings.
void s_stray_end(int endr) {
  report_warning(".end%c encountered without preceeding %s", endr ? 'r' : 'm', endr ? ".rept, .irp, or .irpc" : ".macro");
  demand_empty_rest_of_line();
}

// Expands the body once per argument, or per character when per_char is set, joining the results
// in one text. With r as the parameter and the list 1,2 the body "push \r" gives push 1 and push
// 2.
void s_irp(int per_char) {
  const char* file;
  unsigned line;
  input_where(&file, &line);
  std::string text = rest_of_statement();
  if (*input_pointer) ++input_pointer;
  std::string body, out, error;
  if (!gather_block(nullptr, "ENDR", &body)) {
    report_error_at(file, line, "unexpected end of file in irp or irpc");
    return;
  }
  size_t i = skip_blanks(text, 0);
  asm_macro_formal formal;
  i = get_token(text, i, &formal.name);
  if (formal.name.empty()) {
    report_error_at(file, line, "missing model parameter");
    return;
  }
  formal.index = 1;
  std::unordered_map<std::string, asm_macro_formal*> hash{{formal.name, &formal}};
  i = skip_blanks(text, i);
  if (i < text.size() && text[i] == ',') i = skip_blanks(text, i + 1);
  // Without a list the body is still expanded once, with an empty value.
  if (i >= text.size()) {
    error = body_expand(body, &out, hash, nullptr);
  } else if (!per_char) {
    while (i < text.size() && error.empty()) {
      i = argument_text(text, i, &formal.actual);
      error = body_expand(body, &out, hash, nullptr);
      i = skip_blanks(text, i);
      if (i < text.size() && text[i] == ',') i = skip_blanks(text, i + 1);
    }
  } else {
    bool quoted = false;
    if (text[i] == '"') {
      quoted = true;
      ++i;
    }
    while (i < text.size() && error.empty()) {
      if (text[i] == '"') {
        // A quote with only blanks behind it closes the list and is not a value, so "ab" gives a
        // and b.
        if (skip_blanks(text, i + 1) >= text.size()) break;
        quoted = !quoted;
      }
      formal.actual.assign(1, text[i++]);
      error = body_expand(body, &out, hash, nullptr);
      // Blanks between characters are skipped outside quotes, so 12 3 gives 1, 2 and 3; inside
      // quotes a blank is a value like any other.
      if (!quoted) i = skip_blanks(text, i);
    }
  }
  if (!error.empty()) report_error_at(file, line, "%s", error.c_str());
  push_expansion(out);
}

// Repeats the body unchanged, without replacing anything in it. A count of zero or less still
// consumes the block, and pushes an empty text.
void s_rept(int) {
  int32_t count = absolute_expression();
  // The body starts on the next line.
  char* end = statement_end(input_pointer, false);
  input_pointer = end < input_limit ? end + 1 : input_limit;
  std::string body;
  if (!gather_block("REPT", "ENDR", &body)) {
    report_error("%s without %s", "REPT", "ENDR");
    return;
  }
  std::string out;
  for (int32_t k = 0; k < count; ++k) out += body;
  push_expansion(out);
}
