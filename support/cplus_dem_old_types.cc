// Older C++ mangling schemes: types, function arguments, class and qualified names, and
// templates (the family's own rules and the cfront-style template names).
#include <climits>
#include <cstdio>
#include <cstring>

#include "support/cplus_dem_old_work.h"

namespace ixo::old_demangle {

namespace {

void append_blank(std::string* s) {
  if (!s->empty()) s->push_back(' ');
}

// A declarator that an array or function type follows goes in parentheses.
void parenthesize(std::string* decl) {
  if (decl->empty()) return;
  decl->insert(0, "(");
  decl->push_back(')');
}

// Consumes c when it is next.
bool expect_char(const char** mangled, char c) {
  if (**mangled != c) return false;
  ++*mangled;
  return true;
}

void append_number(std::string* s, long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%ld", v);
  s->append(buf);
}

}  // namespace

// A run of decimal digits; -1 when there are none or the value overflows. The digits
// are consumed either way.
int consume_count(const char** mangled) {
  if (!is_digit(**mangled)) return -1;
  long long count = 0;
  bool overflow = false;
  while (is_digit(**mangled)) {
    count = count * 10 + (**mangled - '0');
    if (count > INT_MAX) {
      overflow = true;
      count = INT_MAX;
    }
    ++*mangled;
  }
  return overflow ? -1 : static_cast<int>(count);
}

// A single digit, or '_' digits '_'.
int consume_count_with_underscores(const char** mangled) {
  if (**mangled == '_') {
    ++*mangled;
    if (!is_digit(**mangled)) return -1;
    int idx = consume_count(mangled);
    if (**mangled != '_') return -1;
    ++*mangled;
    return idx;
  }
  if (!is_digit(**mangled)) return -1;
  int idx = **mangled - '0';
  ++*mangled;
  return idx;
}

// One digit; a longer run of digits counts in full only when a '_' ends it.
bool get_count(const char** mangled, int* count) {
  if (!is_digit(**mangled)) return false;
  *count = **mangled - '0';
  ++*mangled;
  if (is_digit(**mangled)) {
    const char* p = *mangled;
    long long n = *count;
    do {
      n = n * 10 + (*p - '0');
      if (n > INT_MAX) return true;  // too long to be the whole number: first digit only
      ++p;
    } while (is_digit(*p));
    if (*p == '_') {
      *mangled = p + 1;
      *count = static_cast<int>(n);
    }
  }
  return true;
}

void Work::remember_type(const char* start, size_t len) {
  if (forgetting_types_ > 0) return;
  types_.emplace_back(start, len);
}

bool Work::args(const char** mangled, std::string* declp) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  bool need_comma = false;
  if (params()) {
    declp->push_back('(');
    if (**mangled == '\0') declp->append("void");
  }
  while ((**mangled != '_' && **mangled != '\0' && **mangled != 'e') || nrepeats_ > 0) {
    if (declp->size() > kMaxText) return false;
    if ((**mangled == 'N' || **mangled == 'T') && nrepeats_ == 0) {
      // Repeats of a remembered type: "N" count index, or "T" index.
      char letter = *(*mangled)++;
      int r = 1;
      if (letter == 'N' && !get_count(mangled, &r)) return false;
      int t;
      if ((hp() || arm() || edg()) && types_.size() >= 10) {
        t = consume_count(mangled);
        if (t < 1) return false;
      } else if (!get_count(mangled, &t)) {
        return false;
      }
      if (cfront()) --t;
      if (t < 0 || static_cast<size_t>(t) >= types_.size()) return false;
      while (r-- > 0) {
        if (declp->size() > kMaxText) return false;
        std::string arg;
        const char* tem = types_[t].c_str();
        if (!type(&tem, &arg)) return false;
        if (params()) {
          if (need_comma) declp->append(", ");
          declp->append(arg);
        }
        need_comma = true;
      }
    } else {
      std::string arg;
      if (!this->arg(mangled, &arg)) return false;
      if (params()) {
        if (need_comma) declp->append(", ");
        declp->append(arg);
      }
      need_comma = true;
    }
  }
  if (**mangled == 'e') {
    ++*mangled;
    if (params()) {
      if (need_comma) declp->push_back(',');
      declp->append("...");
    }
  }
  if (params()) declp->push_back(')');
  return true;
}

bool Work::arg(const char** mangled, std::string* result) {
  if (nrepeats_ > 0) {
    --nrepeats_;
    if (!have_previous_argument_) return false;
    *result = previous_argument_;
    return true;
  }
  if (**mangled == 'n') {
    // The previous argument, repeated.
    ++*mangled;
    nrepeats_ = consume_count(mangled);
    if (nrepeats_ <= 0) {
      nrepeats_ = 0;
      return false;
    }
    if (nrepeats_ > 9) {
      if (**mangled != '_') return false;
      ++*mangled;
    }
    return arg(mangled, result);
  }
  const char* start = *mangled;
  if (!type(mangled, result)) return false;
  remember_type(start, static_cast<size_t>(*mangled - start));
  previous_argument_ = *result;
  have_previous_argument_ = true;
  return true;
}

bool Work::template_parm_ref(const char** mangled, std::string* result) {
  int idx = consume_count_with_underscores(mangled);
  if (idx < 0) return false;
  if (!have_tmpl_args_) {
    result->push_back('T');
    append_number(result, idx);
  } else {
    if (static_cast<size_t>(idx) >= tmpl_args_.size()) return false;
    result->append(tmpl_args_[idx]);
  }
  // The level of the template the parameter belongs to.
  return consume_count_with_underscores(mangled) >= 0;
}

bool Work::type(const char** mangled, std::string* result) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  std::string decl;
  const char* remembered;
  bool done = false;
  while (!done) {
    if (decl.size() > kMaxText) return false;
    switch (**mangled) {
      case 'P':
      case 'p':
        ++*mangled;
        if (!java()) decl.insert(0, "*");
        break;
      case 'R':
        ++*mangled;
        decl.insert(0, "&");
        break;
      case 'A': {
        ++*mangled;
        parenthesize(&decl);
        decl.push_back('[');
        if (**mangled != '_' && !template_value(mangled, &decl, kIntegral)) return false;
        if (**mangled == '_') ++*mangled;
        decl.push_back(']');
        break;
      }
      case 'T': {
        // The rest of this type is read from a remembered one.
        ++*mangled;
        int n;
        if (!get_count(mangled, &n) || static_cast<size_t>(n) >= types_.size()) return false;
        remembered = types_[n].c_str();
        mangled = &remembered;
        break;
      }
      case 'F': {
        ++*mangled;
        parenthesize(&decl);
        // Nested arguments are not remembered and have their own repeat state.
        int hold_repeats = nrepeats_;
        std::string hold_previous = previous_argument_;
        bool hold_have = have_previous_argument_;
        nrepeats_ = 0;
        ++forgetting_types_;
        std::string nested;
        bool ok = args(mangled, &nested) && nrepeats_ == 0;
        --forgetting_types_;
        nrepeats_ = hold_repeats;
        previous_argument_ = hold_previous;
        have_previous_argument_ = hold_have;
        if (!ok) return false;
        if (!params()) nested = "()";
        decl.append(nested);
        if (**mangled == '_')
          ++*mangled;
        else if (**mangled != '\0')
          return false;
        done = true;  // the return type follows as the base type
        break;
      }
      case 'M':
      case 'O': {
        bool member_function = **mangled == 'M';
        ++*mangled;
        std::string cls;
        if (is_digit(**mangled)) {
          int n = consume_count(mangled);
          if (n <= 0 || std::strlen(*mangled) < static_cast<size_t>(n)) return false;
          cls.assign(*mangled, n);
          *mangled += n;
        } else if (**mangled == 'X' || **mangled == 'Y') {
          ++*mangled;
          if (!template_parm_ref(mangled, &cls)) return false;
        } else if (**mangled == 't') {
          if (!template_(mangled, &cls, nullptr, true, true)) return false;
        } else if (**mangled == 'Q') {
          if (!qualified(mangled, &cls, false, true)) return false;
        } else {
          return false;
        }
        decl.insert(0, cls + "::");
        decl.insert(0, "(");
        decl.push_back(')');
        int member_quals = 0;
        if (member_function) {
          switch (**mangled) {
            case 'C': member_quals = kQualConst; ++*mangled; break;
            case 'V': member_quals = kQualVolatile; ++*mangled; break;
            case 'u': member_quals = kQualRestrict; ++*mangled; break;
            default: break;
          }
          if (!expect_char(mangled, 'F')) return false;
          int hold_repeats = nrepeats_;
          nrepeats_ = 0;
          ++forgetting_types_;
          std::string nested;
          bool ok = args(mangled, &nested);
          --forgetting_types_;
          nrepeats_ = hold_repeats;
          if (!ok) return false;
          if (!params()) nested = "()";
          decl.append(nested);
        }
        if (!expect_char(mangled, '_')) return false;
        if (ansi() && member_quals != 0) {
          decl.push_back(' ');
          decl.append(qualifier_text(member_quals));
        }
        break;
      }
      case 'C':
      case 'V':
      case 'u': {
        const char* word = **mangled == 'C' ? "const" : **mangled == 'V' ? "volatile" : "__restrict";
        ++*mangled;
        if (ansi()) {
          if (!decl.empty()) decl.insert(0, " ");
          decl.insert(0, word);
        }
        break;
      }
      case 'G':
        ++*mangled;
        break;
      default:
        done = true;
        break;
    }
  }

  std::string base;
  switch (**mangled) {
    case 'B': {
      ++*mangled;
      int n;
      if (!get_count(mangled, &n) || static_cast<size_t>(n) >= btypes_.size() || !btype_set_[n])
        return false;
      base = btypes_[n];
      break;
    }
    case 'K':
    case 'Q':
      if (!qualified(mangled, &base, false, true)) return false;
      break;
    case 'X':
    case 'Y':
      ++*mangled;
      if (!template_parm_ref(mangled, &base)) return false;
      break;
    default: {
      TypeKind kind;
      if (!fund_type(mangled, &base, &kind)) return false;
      break;
    }
  }
  result->append(base);
  if (!decl.empty()) {
    append_blank(result);
    result->append(decl);
  }
  return result->size() <= kMaxText;
}

bool Work::fund_type(const char** mangled, std::string* result, TypeKind* kind) {
  *kind = kIntegral;
  for (bool done = false; !done;) {
    switch (**mangled) {
      case 'C':
      case 'V':
      case 'u': {
        const char* word = **mangled == 'C' ? "const" : **mangled == 'V' ? "volatile" : "__restrict";
        ++*mangled;
        if (ansi()) {
          append_blank(result);
          result->append(word);
        }
        break;
      }
      case 'U': ++*mangled; append_blank(result); result->append("unsigned"); break;
      case 'S': ++*mangled; append_blank(result); result->append("signed"); break;
      case 'J': ++*mangled; append_blank(result); result->append("__complex"); break;
      default: done = true; break;
    }
  }
  auto word = [&](const char* w, TypeKind k) {
    ++*mangled;
    append_blank(result);
    result->append(w);
    *kind = k;
    return true;
  };
  switch (**mangled) {
    case '\0':
    case '_':
      return true;
    case 'v': return word("void", kIntegral);
    case 'x': return word("long long", kIntegral);
    case 'l': return word("long", kIntegral);
    case 'i': return word("int", kIntegral);
    case 's': return word("short", kIntegral);
    case 'b': return word("bool", kBool);
    case 'c': return word("char", kChar);
    case 'w': return word("wchar_t", kChar);
    case 'r': return word("long double", kReal);
    case 'd': return word("double", kReal);
    case 'f': return word("float", kReal);
    case 'G':
      ++*mangled;
      if (!is_digit(**mangled)) return false;
      ++*mangled;
      [[fallthrough]];
    case 'I': {
      // A sized integer: two hex digits, or '_' up to 36 of them '_'.
      if (**mangled == 'I') ++*mangled;
      char buf[40];
      size_t n = 0;
      if (**mangled == '_') {
        ++*mangled;
        while (**mangled != '_' && **mangled != '\0' && n < 36) buf[n++] = *(*mangled)++;
        if (**mangled != '_') return false;
        ++*mangled;
      } else {
        if ((*mangled)[0] == '\0' || (*mangled)[1] == '\0') return false;
        buf[n++] = *(*mangled)++;
        buf[n++] = *(*mangled)++;
      }
      buf[n] = '\0';
      char* end;
      unsigned long bits = std::strtoul(buf, &end, 16);
      if (end == buf || *end != '\0') return false;
      char text[32];
      std::snprintf(text, sizeof text, "int%u_t", static_cast<unsigned>(bits));
      append_blank(result);
      result->append(text);
      return true;
    }
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      int bindex = register_btype();
      std::string name;
      if (!class_name(mangled, &name, nullptr)) return false;
      remember_btype(name, bindex);
      append_blank(result);
      result->append(name);
      return true;
    }
    case 't': {
      std::string tname;
      if (!template_(mangled, &tname, nullptr, true, true)) return false;
      append_blank(result);
      result->append(tname);
      return true;
    }
    default:
      return false;
  }
}

// A count and that many characters, read by the cfront template rules.
bool Work::class_name(const char** mangled, std::string* result, std::string* last_name) {
  int n = consume_count(mangled);
  if (n <= 0 || std::strlen(*mangled) < static_cast<size_t>(n)) return false;
  size_t before = result->size();
  temp_start_ = -1;
  if (!cfront_template(mangled, n, result)) return false;
  if (last_name != nullptr) {
    size_t end = temp_start_ >= 0 ? before + static_cast<size_t>(temp_start_) : result->size();
    last_name->assign(*result, before, end - before);
  }
  return true;
}

void Work::name_pending_xtor(std::string* declp, const std::string& class_name) {
  if ((constructor_ & 1) == 0 && (destructor_ & 1) == 0) return;
  declp->insert(0, class_name);
  if ((destructor_ & 1) != 0) {
    declp->insert(0, "~");
    --destructor_;
  } else {
    --constructor_;
  }
}

// A class name in a signature: the class of a member function, which also names a
// pending constructor or destructor.
bool Work::class_for_signature(const char** mangled, std::string* declp) {
  int bindex = register_btype();
  std::string name;
  std::string raw;
  if (!class_name(mangled, &name, &raw)) return false;
  name_pending_xtor(declp, raw);
  remember_ktype(name);
  remember_btype(name, bindex);
  declp->insert(0, scope());
  declp->insert(0, name);
  return true;
}

bool Work::qualified(const char** mangled, std::string* result, bool isfuncname, bool append) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  int bindex = register_btype();
  isfuncname = isfuncname && ((constructor_ & 1) != 0 || (destructor_ & 1) != 0);
  std::string temp;
  std::string last_name;
  int qualifiers;
  if (**mangled == 'K') {
    ++*mangled;
    int idx = consume_count_with_underscores(mangled);
    if (idx < 0 || static_cast<size_t>(idx) >= ktypes_.size()) return false;
    temp = ktypes_[idx];
    size_t p = temp.rfind(scope());
    last_name = p == std::string::npos ? temp : temp.substr(p + std::strlen(scope()));
    qualifiers = 0;
  } else if (**mangled == 'Q') {
    if ((*mangled)[1] == '_') {
      *mangled += 2;
      qualifiers = consume_count(mangled);
      if (qualifiers < 1 || **mangled != '_') return false;
      ++*mangled;
    } else {
      char c = (*mangled)[1];
      if (c < '1' || c > '9') return false;
      qualifiers = c - '0';
      *mangled += 2;
      if (**mangled == '_') ++*mangled;
    }
  } else {
    return false;
  }

  while (qualifiers-- > 0) {
    bool remember_k = true;
    last_name.clear();
    if (**mangled == '_') ++*mangled;
    if (**mangled == 't') {
      if (!template_(mangled, &temp, &last_name, true, true)) return false;
    } else if (**mangled == 'K') {
      ++*mangled;
      int idx = consume_count_with_underscores(mangled);
      if (idx < 0 || static_cast<size_t>(idx) >= ktypes_.size()) return false;
      temp.append(ktypes_[idx]);
      last_name = ktypes_[idx];
      remember_k = false;
    } else if (edg()) {
      int n = consume_count(mangled);
      if (n <= 0 || std::strlen(*mangled) < static_cast<size_t>(n)) return false;
      std::string inner;
      if (recursive_demangle(*mangled, static_cast<size_t>(n), &inner)) {
        temp.append(inner);
        last_name = inner;
      } else {
        temp.append(*mangled, n);
        last_name.assign(*mangled, n);
      }
      *mangled += n;
    } else {
      if (!class_name(mangled, &temp, &last_name)) return false;
    }
    if (remember_k) remember_ktype(temp);
    if (qualifiers > 0) temp.append(scope());
  }
  remember_btype(temp, bindex);

  if (isfuncname) {
    temp.append(scope());
    if ((destructor_ & 1) != 0) {
      temp.push_back('~');
      --destructor_;
    } else {
      --constructor_;
    }
    temp.append(last_name);
  }
  if (append) {
    result->append(temp);
  } else {
    if (!result->empty()) temp.append(scope());
    result->insert(0, temp);
  }
  return true;
}

bool Work::template_template_parm(const char** mangled, std::string* tname) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  tname->append("template <");
  int r;
  if (!get_count(mangled, &r)) return false;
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
  if (!tname->empty() && tname->back() == '>') tname->push_back(' ');
  tname->append("> class");
  return true;
}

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
      java_array = java() && std::strncmp(*mangled, "JArray1Z", 8) == 0 && r == 6;
      if (!java_array) tname->append(*mangled, r);
      if (trawname != nullptr) trawname->assign(*mangled, r);
      *mangled += r;
    }
    temp_start_ = static_cast<int>(tname->size() - start_size);
    if (!java_array) tname->push_back('<');
  } else {
    tname->push_back('<');
  }

  int count;
  if (!get_count(mangled, &count)) return false;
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
      TypeKind kind;
      switch (*t) {
        case 'P': kind = kPointer; break;
        case 'R': kind = kReference; break;
        case 'b': kind = kBool; break;
        case 'c': case 'w': kind = kChar; break;
        case 'r': case 'd': case 'f': kind = kReal; break;
        default: kind = kIntegral; break;
      }
      std::string ignored;
      if (!type(mangled, &ignored)) return false;
      if (!template_value(mangled, &arg, kind)) return false;
    }
    tname->append(arg);
    if (!is_type) tmpl_args_[i] = arg;
    if (tname->size() > kMaxText) return false;
  }
  if (java_array) {
    tname->append("[]");
  } else {
    if (tname->back() == '>') tname->push_back(' ');
    tname->push_back('>');
  }
  if (is_type && remember) {
    int bindex = register_btype();
    remember_btype(tname->substr(start_size), bindex);
  }
  return true;
}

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
  if (value > 9 && **mangled == '_') ++*mangled;
  return true;
}

// "E" values separated by operator codes "W": printed in parentheses.
bool Work::expression(const char** mangled, std::string* s, TypeKind kind) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  ++*mangled;  // 'E'
  s->push_back('(');
  bool need_operator = false;
  while (**mangled != 'W') {
    if (**mangled == '\0') return false;
    if (need_operator) {
      const old_operator_info* op = nullptr;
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
    const char* before = *mangled;
    std::string arg;
    if (**mangled == 'X') {
      // A value parameter: its type in parentheses, then 'L' and the value.
      ++*mangled;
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
    char c = *(*mangled)++;
    if (c == 'A') {
      int len = consume_count(mangled);
      if (len <= 0 || *mangled + len > end) return false;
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
  return *mangled <= end;
}

// A class name of n characters: a cfront-style template name, the anonymous namespace,
// or a plain name.
bool Work::cfront_template(const char** mangled, int n, std::string* declp) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  const char* start = *mangled;
  const char* end = start + n;
  if (hp() && start[n - 1] == 'X') {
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
      if (len <= 0 || q >= end || *q != '_' || q + 1 + len != end) continue;
      temp_start_ = static_cast<int>(found - start);
      declp->append(start, static_cast<size_t>(found - start));
      declp->push_back('<');
      *mangled = q + 1;
      if (!cfront_template_args(mangled, end, declp)) return false;
      declp->push_back('>');
      *mangled = end;
      return true;
    }
  }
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
