// Older C++ mangling schemes: templates. The family's own rules ('t' class templates,
// 'H' function templates, their type, value and template template arguments) and the
// cfront-style template names ("__pt__" and kin, HP's 'X' form).
#include <cstring>

#include "support/cplus_dem_old_work.h"

namespace ixo::old_demangle {

// The caller has already consumed the leading 'z'. A count is read, then that many parameters: 'Z'
// prints "class", 'z' recurses, anything else is read as a type. For example "2Zz1Z" appends
// "template <class, template <class> class> class".
bool Work::template_template_parm(const char** mangled, std::string* tname) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  tname->append("template <");
  int r;
  // A count larger than the remaining text is rejected, which bounds the loop by the input's
  // length however big the digits are.
  if (!get_count(mangled, &r) || static_cast<size_t>(r) > std::strlen(*mangled)) return false;
  for (int i = 0; i < r; ++i) {
    if (i > 0) tname->append(", ");
    if (**mangled == 'Z') {
      ++*mangled;
      tname->append("class");
    } else if (**mangled == 'z') {
      ++*mangled;
      if (!template_template_parm(mangled, tname)) return false;
    } else {
      std::string t;
      if (!type(mangled, &t)) return false;
      tname->append(t);
    }
  }
  // The blank keeps two closing brackets apart when the last parameter ends in '>', giving
  // "Foo<int> > class".
  if (!tname->empty() && tname->back() == '>') tname->push_back(' ');
  tname->append("> class");
  return true;
}

// With is_type, a counted name or a 'z' parameter reference comes first, so "t3Foo1Zi" gives
// "Foo<int>". Without it, just the argument list is read, and its texts are kept in tmpl_args_ for
// template_parm_ref to substitute later. Failure can leave partial text in tname.
bool Work::template_(const char** mangled, std::string* tname, std::string* trawname,
                     bool is_type, bool remember) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  bool java_array = false;
  size_t start_size = tname->size();
  if (is_type) {
    if (**mangled == 't') ++*mangled;
    if (**mangled == 'z') {
      // A template template parameter names the template.
      ++*mangled;
      std::string name;
      if (!template_parm_ref(mangled, &name)) return false;
      tname->append(name);
      if (trawname != nullptr) *trawname = name;
    } else {
      int r = consume_count(mangled);
      if (r <= 0 || std::strlen(*mangled) < static_cast<size_t>(r)) return false;
      // For Java, the name "JArray" with one type argument prints as an array: "t6JArray1Zi"
      // becomes "int[]". The name and both brackets are left out of tname, but trawname still gets
      // "JArray".
      java_array = java() && std::strncmp(*mangled, "JArray1Z", 8) == 0 && r == 6;
      if (!java_array) tname->append(*mangled, r);
      if (trawname != nullptr) trawname->assign(*mangled, r);
      *mangled += r;
    }
    // The length of the bare name, counted from where this call began to append rather than from
    // the start of tname, which may already hold a qualifying prefix.
    temp_start_ = static_cast<int>(tname->size() - start_size);
    if (!java_array) tname->push_back('<');
  } else {
    tname->push_back('<');
  }

  int count;
  // Every argument takes at least one character.
  if (!get_count(mangled, &count) || static_cast<size_t>(count) > std::strlen(*mangled))
    return false;
  // The list gets its full size before the arguments are read. An argument that refers to an
  // earlier one finds its text, one that refers to itself or a later one finds an empty string,
  // and an index past count fails in template_parm_ref.
  if (!is_type) {
    tmpl_args_.assign(static_cast<size_t>(count), std::string());
    have_tmpl_args_ = true;
  }
  for (int i = 0; i < count; ++i) {
    if (i > 0) tname->append(", ");
    std::string arg;
    if (**mangled == 'Z') {
      ++*mangled;
      if (!type(mangled, &arg)) return false;
    } else if (**mangled == 'z') {
      ++*mangled;
      if (!template_template_parm(mangled, &arg)) return false;
      // A counted name after the parameter list is the template passed as argument: "z1Z3Foo"
      // gives "template <class> class Foo".
      if (is_digit(**mangled)) {
        int n = consume_count(mangled);
        if (n <= 0 || std::strlen(*mangled) < static_cast<size_t>(n)) return false;
        arg.push_back(' ');
        arg.append(*mangled, n);
        *mangled += n;
      }
    } else {
      // A value: its type decides how the value is written.
      const char* t = *mangled;
      while (*t == 'C' || *t == 'V' || *t == 'u' || *t == 'U' || *t == 'S' || *t == 'J') ++t;
      // The letter is found by peeking past the qualifiers with t while *mangled stays put,
      // because type must read the same characters again. For "Ci5" the peek stops at 'i', type
      // consumes "Ci", and template_value reads "5".
      TypeKind kind;
      switch (*t) {
        case 'P': kind = kPointer; break;
        case 'R': kind = kReference; break;
        case 'b': kind = kBool; break;
        case 'c': case 'w': kind = kChar; break;
        case 'r': case 'd': case 'f': kind = kReal; break;
        default: kind = kIntegral; break;
      }
      // The type has to be parsed to reach the value behind it, but its text is dropped, so "i5"
      // prints as "5".
      std::string ignored;
      if (!type(mangled, &ignored)) return false;
      if (!template_value(mangled, &arg, kind)) return false;
    }
    tname->append(arg);
    if (!is_type) tmpl_args_[i] = arg;
    // Checked per argument because substituted and remembered text can make the output grow much
    // faster than the input is consumed.
    if (tname->size() > kMaxText) return false;
  }
  if (java_array) {
    tname->append("[]");
  } else {
    if (tname->back() == '>') tname->push_back(' ');
    tname->push_back('>');
  }
  // The slot is taken after the arguments are read, so classes inside them take theirs first. That
  // order decides what a later 'B' index finds; fund_type and qualified take their slots before
  // reading the name.
  if (is_type && remember) {
    int bindex = register_btype();
    remember_btype(tname->substr(start_size), bindex);
  }
  return true;
}

// Appends one value written according to kind. A 'Y' reference to a template parameter is accepted
// for any kind, so it is tested before the switch.
bool Work::template_value(const char** mangled, std::string* s, TypeKind kind) {
  if (**mangled == 'Y') {
    ++*mangled;
    return template_parm_ref(mangled, s);
  }
  switch (kind) {
    case kIntegral:
    case kNone:
      return integral_value(mangled, s);
    case kChar: {
      if (**mangled == 'm') {
        s->push_back('-');
        ++*mangled;
      }
      // The value is a decimal character code, so "65" prints 'A' in quotes and "m65" puts the
      // minus sign before the opening quote. Missing digits come back as -1 and fail the range
      // test.
      int val = consume_count(mangled);
      if (val < 0 || val > 255) return false;
      s->push_back('\'');
      s->push_back(static_cast<char>(val));
      s->push_back('\'');
      return true;
    }
    case kBool: {
      if (expect_char(mangled, '0')) s->append("false");
      else if (expect_char(mangled, '1')) s->append("true");
      else return false;
      return true;
    }
    case kReal: {
      if (**mangled == 'E') return expression(mangled, s, kReal);
      // The text is copied rather than converted, so "m1.5e3" prints as -1.5e3 with no rounding.
      if (**mangled == 'm') {
        s->push_back('-');
        ++*mangled;
      }
      while (is_digit(**mangled)) s->push_back(*(*mangled)++);
      if (**mangled == '.') {
        s->push_back(*(*mangled)++);
        while (is_digit(**mangled)) s->push_back(*(*mangled)++);
      }
      if (**mangled == 'e') {
        s->push_back(*(*mangled)++);
        while (is_digit(**mangled)) s->push_back(*(*mangled)++);
      }
      return true;
    }
    case kPointer:
    case kReference: {
      if (**mangled == 'Q') return qualified(mangled, s, false, true);
      // The value is a symbol given by length and name. "0" is a null pointer and prints as 0;
      // "3foo" prints as "&foo" for a pointer and "foo" for a reference. A symbol that doesn't
      // demangle is copied as it stands.
      int len = consume_count(mangled);
      if (len < 0) return false;
      if (len == 0) {
        s->push_back('0');
        return true;
      }
      if (std::strlen(*mangled) < static_cast<size_t>(len)) return false;
      if (kind == kPointer) s->push_back('&');
      std::string inner;
      if (recursive_demangle(*mangled, static_cast<size_t>(len), &inner))
        s->append(inner);
      else
        s->append(*mangled, len);
      *mangled += len;
      return true;
    }
  }
  return false;
}

bool Work::integral_value(const char** mangled, std::string* s) {
  if (**mangled == 'E') return expression(mangled, s, kIntegral);
  if (**mangled == 'Q' || **mangled == 'K') return qualified(mangled, s, false, true);
  if (**mangled == 'm') {
    s->push_back('-');
    ++*mangled;
  } else if ((*mangled)[0] == '_' && (*mangled)[1] == 'm') {
    s->push_back('-');
    *mangled += 2;
  }
  int value = consume_count(mangled);
  if (value < 0) return false;
  append_number(s, value);
  // A value above 9 may be closed by '_', which belongs to the number. After a single digit the
  // '_' is left for the caller, which may need it as its own terminator.
  if (value > 9 && **mangled == '_') ++*mangled;
  return true;
}

// "E" values separated by operator codes "W": printed in parentheses.
bool Work::expression(const char** mangled, std::string* s, TypeKind kind) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  ++*mangled;  // 'E'
  s->push_back('(');
  // Operands and operators alternate, starting with an operand: "E3pl4W" gives "(3 + 4)".
  bool need_operator = false;
  while (**mangled != 'W') {
    if (**mangled == '\0') return false;
    if (need_operator) {
      const old_operator_info* op = nullptr;
      // The first row whose code is a prefix of the input wins, so the order of optable matters
      // where one code begins another, as "pl" and "plus" do. The flags are not consulted.
      for (size_t i = 0; i < optable_count; ++i) {
        size_t len = std::strlen(optable[i].code);
        if (std::strncmp(*mangled, optable[i].code, len) == 0) {
          op = &optable[i];
          break;
        }
      }
      if (op == nullptr) return false;
      s->push_back(' ');
      s->append(op->text);
      s->push_back(' ');
      *mangled += std::strlen(op->code);
    } else if (!template_value(mangled, s, kind)) {
      return false;
    }
    need_operator = !need_operator;
    if (s->size() > kMaxText) return false;
  }
  ++*mangled;
  s->push_back(')');
  return true;
}

// Template arguments of a cfront template name, up to end.
bool Work::cfront_template_args(const char** mangled, const char* end, std::string* declp) {
  bool need_comma = false;
  while (*mangled < end) {
    if (need_comma) declp->push_back(',');
    // type stops by the grammar, not at end, and it succeeds without consuming anything on '_'.
    // Keeping the starting point lets the test below catch both an overrun and a loop that would
    // not advance.
    const char* before = *mangled;
    std::string arg;
    if (**mangled == 'X') {
      // A value parameter: its type in parentheses, then 'L' and the value.
      ++*mangled;
      // For example "XiL5" gives "(int)5", and "XiLn5" gives "(int)-5".
      std::string t;
      if (!type(mangled, &t)) return false;
      arg = "(" + t + ")";
      if (*mangled < end && **mangled == 'L') ++*mangled;
      if (*mangled < end && (**mangled == '-' || **mangled == 'n')) {
        arg.push_back('-');
        ++*mangled;
      }
      while (*mangled < end && is_digit(**mangled)) arg.push_back(*(*mangled)++);
    } else if (**mangled == 'L') {
      ++*mangled;
      if (*mangled < end && (**mangled == '-' || **mangled == 'n')) {
        arg.push_back('-');
        ++*mangled;
      }
      // A bare 'L' constant must have at least one digit, whereas the 'X' form above accepts a
      // parameter with none.
      if (*mangled >= end || !is_digit(**mangled)) return false;
      while (*mangled < end && is_digit(**mangled)) arg.push_back(*(*mangled)++);
    } else {
      if (!type(mangled, &arg)) return false;
    }
    if (*mangled > end || *mangled == before) return false;  // past the name, or stuck
    declp->append(arg);
    need_comma = true;
  }
  return true;
}

// HP template arguments: 'A' a symbol, 'S'/'U' constants, 'T' a type; up to end.
bool Work::hp_template_args(const char** mangled, const char* end, std::string* declp) {
  bool need_comma = false;
  while (*mangled < end && **mangled != 'X') {
    if (need_comma) declp->push_back(',');
    // The letter is consumed before it is examined, so each branch starts at its operand. For
    // example "TiSP5" gives "int,5", and "UP5" gives "5U".
    char c = *(*mangled)++;
    if (c == 'A') {
      int len = consume_count(mangled);
      // The count comes from the name: compare it with what is left, so that no pointer
      // is ever formed past the end.
      if (len <= 0 || len > end - *mangled) return false;
      std::string inner;
      declp->push_back('&');
      if (recursive_demangle(*mangled, static_cast<size_t>(len), &inner))
        declp->append(inner);
      else
        declp->append(*mangled, len);
      *mangled += len;
    } else if (c == 'S' || c == 'U') {
      char sign = **mangled;
      if (sign == '\0') return false;
      ++*mangled;
      // 'M' is the complete value, the lowest 32-bit integer, and no digits follow it; 'N' and 'P'
      // need digits and give the sign.
      if (sign == 'M') {
        declp->append("-2147483648");
      } else if (sign == 'N' || sign == 'P') {
        if (sign == 'N') declp->push_back('-');
        if (*mangled >= end || !is_digit(**mangled)) return false;
        while (*mangled < end && is_digit(**mangled)) declp->push_back(*(*mangled)++);
      } else {
        return false;
      }
      if (c == 'U') declp->push_back('U');
    } else if (c == 'T') {
      std::string t;
      if (!type(mangled, &t)) return false;
      declp->append(t);
    } else {
      return false;
    }
    if (**mangled == '_') ++*mangled;
    need_comma = true;
  }
  // type can read beyond end, which ends the loop without an error, so the overrun is turned into
  // a failure here.
  return *mangled <= end;
}

// A class name of n characters: a cfront-style template name, the anonymous namespace,
// or a plain name.
bool Work::cfront_template(const char** mangled, int n, std::string* declp) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  const char* start = *mangled;
  const char* end = start + n;
  // Reading start[n - 1] requires n to be at least 1 and all n characters to exist; class_name
  // checks both before calling.
  if (hp() && start[n - 1] == 'X') {
    // The first 'X' opens the argument list and the final character closes it, so "FooXTiX" gives
    // "Foo<int>". When both are the same 'X', the name is no template and falls through.
    const char* lt = static_cast<const char*>(std::memchr(start, 'X', static_cast<size_t>(n)));
    if (lt != nullptr && lt < end - 1) {
      temp_start_ = static_cast<int>(lt - start);
      declp->append(start, static_cast<size_t>(lt - start));
      declp->push_back('<');
      *mangled = lt + 1;
      if (!hp_template_args(mangled, end - 1, declp)) return false;
      declp->push_back('>');
      *mangled = end;
      return true;
    }
  }
  if (arm() || hp() || edg()) {
    // "__pt__" (and in some styles "__tm__", "__ps__", "__S"), a count and '_', then
    // arguments that end exactly at the name's end.
    static const char* const kMarkers[] = {"__pt__", "__tm__", "__ps__", "__S"};
    for (const char* marker : kMarkers) {
      // The ARM style accepts just "__pt__"; the other markers are tried for HP and EDG names.
      bool allowed = std::strcmp(marker, "__pt__") == 0 ? (arm() || hp() || edg()) : (hp() || edg());
      if (!allowed) continue;
      size_t mlen = std::strlen(marker);
      const char* p = start;
      const char* found = nullptr;
      while (p + mlen <= end) {
        if (std::memcmp(p, marker, mlen) == 0) {
          found = p;
          break;
        }
        ++p;
      }
      if (found == nullptr) continue;
      const char* q = found + mlen;
      int len = consume_count(&q);
      // The count must cover exactly the text after its '_'. In "Foo__pt__1_i" it is 1 and one
      // character remains, giving "Foo<int>". On a mismatch the next marker is tried, and finally
      // the name is taken as plain.
      if (len <= 0 || q >= end || *q != '_' || end - (q + 1) != len) continue;
      temp_start_ = static_cast<int>(found - start);
      declp->append(start, static_cast<size_t>(found - start));
      declp->push_back('<');
      *mangled = q + 1;
      // Once the count has matched, bad arguments fail the whole name; declp already holds text,
      // so there is no falling back to a plain name.
      if (!cfront_template_args(mangled, end, declp)) return false;
      declp->push_back('>');
      *mangled = end;
      return true;
    }
  }
  // Eight characters, a marker, 'N' and the same marker again make eleven, so the length test
  // keeps start[10] inside the name.
  if (n >= 11 && std::strncmp(start, "_GLOBAL_", 8) == 0 && is_marker(start[8]) &&
      start[9] == 'N' && start[10] == start[8]) {
    declp->append("{anonymous}");
  } else {
    declp->append(start, static_cast<size_t>(n));
  }
  *mangled = end;
  return true;
}

}  // namespace ixo::old_demangle
