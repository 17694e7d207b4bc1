// Older C++ mangling schemes: the operator table, the special names (virtual tables,
// thunks, static members, type descriptors), where the function name ends, and the
// signature after it. Types and templates are in cplus_dem_old_types.cc.
//
// A name is "function name" "__" "signature"; the signature holds the class of a member
// function, its qualifiers and the argument types. Remembered types ('T', 'N'), class
// names ('K') and types in order of appearance ('B') let later parts refer back.
#include <cstdio>
#include <cstring>

#include "support/cplus_dem_old_work.h"
#include "support/xstring.h"

#define OP(code, text, flags) {code, text, flags}
const struct old_operator_info optable[] = {
    OP("nw", " new", DEMANGLE_ANSI),        OP("dl", " delete", DEMANGLE_ANSI),
    OP("new", " new", 0),                   OP("delete", " delete", 0),
    OP("vn", " new []", DEMANGLE_ANSI),     OP("vd", " delete []", DEMANGLE_ANSI),
    OP("as", "=", DEMANGLE_ANSI),           OP("ne", "!=", DEMANGLE_ANSI),
    OP("eq", "==", DEMANGLE_ANSI),          OP("ge", ">=", DEMANGLE_ANSI),
    OP("gt", ">", DEMANGLE_ANSI),           OP("le", "<=", DEMANGLE_ANSI),
    OP("lt", "<", DEMANGLE_ANSI),           OP("plus", "+", 0),
    OP("pl", "+", DEMANGLE_ANSI),           OP("apl", "+=", DEMANGLE_ANSI),
    OP("minus", "-", 0),                    OP("mi", "-", DEMANGLE_ANSI),
    OP("ami", "-=", DEMANGLE_ANSI),         OP("mult", "*", 0),
    OP("ml", "*", DEMANGLE_ANSI),           OP("amu", "*=", DEMANGLE_ANSI),
    OP("aml", "*=", DEMANGLE_ANSI),         OP("convert", "+", 0),
    OP("negate", "-", 0),                   OP("trunc_mod", "%", 0),
    OP("md", "%", DEMANGLE_ANSI),           OP("amd", "%=", DEMANGLE_ANSI),
    OP("trunc_div", "/", 0),                OP("dv", "/", DEMANGLE_ANSI),
    OP("adv", "/=", DEMANGLE_ANSI),         OP("truth_andif", "&&", 0),
    OP("aa", "&&", DEMANGLE_ANSI),          OP("truth_orif", "||", 0),
    OP("oo", "||", DEMANGLE_ANSI),          OP("truth_not", "!", 0),
    OP("nt", "!", DEMANGLE_ANSI),           OP("postincrement", "++", 0),
    OP("pp", "++", DEMANGLE_ANSI),          OP("postdecrement", "--", 0),
    OP("mm", "--", DEMANGLE_ANSI),          OP("bit_ior", "|", 0),
    OP("or", "|", DEMANGLE_ANSI),           OP("aor", "|=", DEMANGLE_ANSI),
    OP("bit_xor", "^", 0),                  OP("er", "^", DEMANGLE_ANSI),
    OP("aer", "^=", DEMANGLE_ANSI),         OP("bit_and", "&", 0),
    OP("ad", "&", DEMANGLE_ANSI),           OP("aad", "&=", DEMANGLE_ANSI),
    OP("bit_not", "~", 0),                  OP("co", "~", DEMANGLE_ANSI),
    OP("call", "()", 0),                    OP("cl", "()", DEMANGLE_ANSI),
    OP("alshift", "<<", 0),                 OP("ls", "<<", DEMANGLE_ANSI),
    OP("als", "<<=", DEMANGLE_ANSI),        OP("arshift", ">>", 0),
    OP("rs", ">>", DEMANGLE_ANSI),          OP("ars", ">>=", DEMANGLE_ANSI),
    OP("component", "->", 0),               OP("pt", "->", DEMANGLE_ANSI),
    OP("rf", "->", DEMANGLE_ANSI),          OP("indirect", "*", 0),
    OP("method_call", "->()", 0),           OP("addr", "&", 0),
    OP("array", "[]", 0),                   OP("vc", "[]", DEMANGLE_ANSI),
    OP("compound", ", ", 0),                OP("cm", ", ", DEMANGLE_ANSI),
    OP("cond", "?:", 0),                    OP("cn", "?:", DEMANGLE_ANSI),
    OP("max", ">?", 0),                     OP("mx", ">?", DEMANGLE_ANSI),
    OP("min", "<?", 0),                     OP("mn", "<?", DEMANGLE_ANSI),
    OP("nop", "", 0),                       OP("rm", "->*", DEMANGLE_ANSI),
    OP("sz", "sizeof ", DEMANGLE_ANSI),
};
#undef OP
const size_t optable_count = sizeof optable / sizeof optable[0];
static_assert(sizeof optable / sizeof optable[0] == 79);

namespace ixo::old_demangle {

const char* qualifier_text(int quals) {
  static const char* const kTexts[8] = {
      "",           "const",           "volatile",           "const volatile",
      "__restrict", "const __restrict", "volatile __restrict", "const volatile __restrict",
  };
  return kTexts[quals & 7];
}

bool is_marker(char c) { return c != '\0' && std::strchr(cplus_markers, c) != nullptr; }

const old_operator_info* find_operator(const char* code, size_t len) {
  for (size_t i = 0; i < optable_count; ++i) {
    if (std::strlen(optable[i].code) == len && std::memcmp(optable[i].code, code, len) == 0)
      return &optable[i];
  }
  return nullptr;
}

bool operator_name(const char* name, size_t len, int options, std::string* out) {
  const old_operator_info* op = nullptr;
  const char* suffix = "";
  if (len > 2 && name[0] == 'o' && name[1] == 'p' && is_marker(name[2])) {
    if (len > 9 && std::strncmp(name + 3, "assign_", 7) == 0) {
      op = find_operator(name + 10, len - 10);
      suffix = "=";
    } else {
      op = find_operator(name + 3, len - 3);
    }
  } else if ((len >= 5 && std::strncmp(name, "type", 4) == 0 && is_marker(name[4])) ||
             (len > 4 && std::strncmp(name, "__op", 4) == 0)) {
    std::string type;
    std::string text(name + (name[0] == 't' ? 5 : 4), name + len);
    Work work(options, 0);
    if (!work.whole_type(text.c_str(), &type)) return false;
    *out = "operator " + type;
    return true;
  } else if (len == 4 && name[0] == '_' && name[1] == '_' && is_lower(name[2]) &&
             is_lower(name[3])) {
    op = find_operator(name + 2, 2);
  } else if (len == 5 && std::strncmp(name, "__a", 3) == 0 && is_lower(name[3]) &&
             is_lower(name[4])) {
    op = find_operator(name + 2, 3);
  }
  if (op == nullptr) return false;
  *out = std::string("operator") + op->text + suffix;
  return true;
}

bool Work::recursive_demangle(const char* text, size_t len, std::string* out) {
  if (depth_ >= kMaxDepth) return false;
  std::string inner(text, len);
  Work nested(options_, depth_ + 1);
  nested.steps_ = steps_;
  bool ok = nested.demangle(inner.c_str(), out);
  steps_ = nested.steps_;
  return ok;
}

bool Work::whole_type(const char* text, std::string* result) {
  const char* p = text;
  return type(&p, result) && *p == '\0';
}

bool Work::demangle(const char* mangled, std::string* result) {
  DepthGuard guard(this);
  if (!guard.ok() || *mangled == '\0') return false;
  std::string decl;
  const char* p = mangled;
  bool success = false;
  if (ixo_style()) success = special_forms(&p, &decl);
  if (!success) success = prefix(&p, &decl);
  if (success && *p != '\0') success = signature(&p, &decl);
  if (!success) return false;
  if (constructor_ == 2)
    decl.insert(0, "global constructors keyed to ");
  else if (destructor_ == 2)
    decl.insert(0, "global destructors keyed to ");
  if (dllimported_) decl.insert(0, "import stub for ");
  *result = std::move(decl);
  return true;
}

// Destructors, virtual tables, static members, thunks and type descriptors.
bool Work::special_forms(const char** mangled, std::string* declp) {
  const char* m = *mangled;
  if (m[0] == '_' && is_marker(m[1]) && m[2] == '_') {
    *mangled += 3;
    ++destructor_;
    return true;
  }
  if ((m[0] == '_' && m[1] == '_' && m[2] == 'v' && m[3] == 't' && m[4] == '_') ||
      (m[0] == '_' && m[1] == 'v' && m[2] == 't' && is_marker(m[3]))) {
    *mangled += m[1] == '_' ? 5 : 4;
    return vtable_names(mangled, declp);
  }
  if (m[0] == '_' && (is_digit(m[1]) || m[1] == 'Q' || m[1] == 't')) {
    const char* marker = m + 1;
    while (*marker != '\0' && !is_marker(*marker)) ++marker;
    if (*marker != '\0') {
      // A static data member: the class, a marker, the member's name.
      const char* p = m + 1;
      bool ok;
      if (*p == 'Q') {
        ok = qualified(&p, declp, false, true);
      } else if (*p == 't') {
        ok = template_(&p, declp, nullptr, true, true);
      } else {
        int n = consume_count(&p);
        ok = n > 0 && std::strlen(p) >= static_cast<size_t>(n);
        if (ok) {
          if (n >= 11 && std::strncmp(p, "_GLOBAL_", 8) == 0 && is_marker(p[8]) && p[9] == 'N' &&
              p[10] == p[8])
            declp->append("{anonymous}");
          else
            declp->append(p, n);
          p += n;
        }
      }
      if (ok && is_marker(*p)) {
        ++p;
        declp->append("::");
        declp->append(p);
        *mangled = p + std::strlen(p);
        return true;
      }
      declp->clear();
      return false;
    }
  }
  if (std::strncmp(m, "__thunk_", 8) == 0) {
    const char* p = m + 8;
    int delta = consume_count(&p);
    if (delta < 0 || *p != '_') return false;
    ++p;
    std::string rest;
    if (!recursive_demangle(p, std::strlen(p), &rest)) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "virtual function thunk (delta:%d) for ", -delta);
    declp->append(buf);
    declp->append(rest);
    *mangled = p + std::strlen(p);
    return true;
  }
  if (std::strncmp(m, "__t", 3) == 0 && (m[3] == 'i' || m[3] == 'f')) {
    const char* p = m + 4;
    std::string t;
    bool ok;
    if (*p == 'Q' || *p == 'K')
      ok = qualified(&p, &t, false, true);
    else if (*p == 't')
      ok = template_(&p, &t, nullptr, true, true);
    else
      ok = type(&p, &t);
    if (!ok || *p != '\0') return false;
    declp->append(t);
    declp->append(m[3] == 'i' ? " type_info node" : " type_info function");
    *mangled = p;
    return true;
  }
  return false;
}

// The classes of a virtual table, separated by markers.
bool Work::vtable_names(const char** mangled, std::string* declp) {
  const char* p = *mangled;
  while (*p != '\0') {
    if (*p == 'Q' || *p == 'K') {
      if (!qualified(&p, declp, false, true)) return false;
    } else if (*p == 't') {
      if (!template_(&p, declp, nullptr, true, true)) return false;
    } else if (is_digit(*p)) {
      int n = consume_count(&p);
      if (n <= 0 || std::strlen(p) < static_cast<size_t>(n)) return false;
      declp->append(p, n);
      p += n;
    } else {
      while (*p != '\0' && !is_marker(*p)) declp->push_back(*p++);
    }
    if (is_marker(*p)) {
      declp->append(scope());
      ++p;
    } else if (*p != '\0') {
      return false;
    }
  }
  declp->append(" virtual table");
  *mangled = p;
  return true;
}

// cfront virtual tables: "__vtbl__" and class names separated by "__".
bool Work::cfront_vtable(const char** mangled, std::string* declp) {
  const char* p = *mangled + 8;
  std::string names;
  while (*p != '\0') {
    int n = consume_count(&p);
    if (n <= 0 || std::strlen(p) < static_cast<size_t>(n)) return false;
    std::string name;
    const char* q = p;
    if (!cfront_template(&q, n, &name)) return false;
    p += n;
    if (!names.empty()) names.insert(0, "::");
    names.insert(0, name);
    if (std::strncmp(p, "__", 2) == 0)
      p += 2;
    else if (*p != '\0')
      return false;
  }
  if (names.empty()) return false;
  declp->append(names);
  declp->append(" virtual table");
  *mangled = p;
  return true;
}

namespace {

// The first "__" at or after p; in a longer run of underscores the last two count.
const char* find_split(const char* p) {
  const char* s = std::strstr(p, "__");
  if (s == nullptr) return nullptr;
  while (s[2] == '_') ++s;
  return s;
}

}  // namespace

bool Work::prefix(const char** mangled, std::string* declp) {
  const char* m = *mangled;
  if (std::strncmp(m, "_imp__", 6) == 0 || std::strncmp(m, "__imp_", 6) == 0) {
    m += 6;
    dllimported_ = true;
  }
  if (std::strlen(m) > 10 && std::strncmp(m, "_GLOBAL_", 8) == 0 && is_marker(m[8]) &&
      (m[9] == 'D' || m[9] == 'I') && m[10] == m[8]) {
    if (m[9] == 'D')
      destructor_ = 2;
    else
      constructor_ = 2;
    m += 11;
    *mangled = m;
    if (special_forms(mangled, declp)) return true;
    m = *mangled;
  }
  if (arm() || hp() || edg()) {
    if (std::strncmp(m, "__std__", 7) == 0) {
      destructor_ = 2;
      m += 7;
    } else if (std::strncmp(m, "__sti__", 7) == 0) {
      constructor_ = 2;
      m += 7;
    }
  }
  *mangled = m;

  const char* scan = find_split(m);
  if (static_type_ || scan == nullptr) {
    if (constructor_ == 2 || destructor_ == 2) {
      declp->append(m);
      *mangled = m + std::strlen(m);
      return true;
    }
    return false;
  }
  if (scan == m && (is_digit(scan[2]) || scan[2] == 'H' || scan[2] == 'K' || scan[2] == 'Q' ||
                    scan[2] == 't')) {
    if ((lucid() || arm() || hp()) && is_digit(scan[2])) {
      // A local name: the count is skipped and the rest taken as it stands.
      const char* p = scan + 2;
      consume_count(&p);
      declp->append(p);
      *mangled = p + std::strlen(p);
      return true;
    }
    if (cfront()) return false;
    // A constructor of the class that follows.
    ++constructor_;
    *mangled = scan + 2;
    return true;
  }
  if ((arm() && std::strncmp(scan + 2, "pt", 2) == 0) ||
      (edg() && (std::strncmp(scan + 2, "tm", 2) == 0 || std::strncmp(scan + 2, "ps", 2) == 0 ||
                 std::strncmp(scan + 2, "pt", 2) == 0))) {
    // The whole name is a template class name.
    const char* p = m;
    if (!cfront_template(&p, static_cast<int>(std::strlen(m)), declp)) return false;
    *mangled = p;
    return true;
  }
  if (scan == m) {
    if (cfront() && std::strncmp(m, "__vtbl__", 8) == 0) {
      const char* p = m;
      std::string vt;
      if (cfront_vtable(&p, &vt)) {
        declp->append(vt);
        *mangled = p;
        return true;
      }
    }
    // An operator or other name beginning with "__": the split is the next "__".
    const char* p = scan;
    while (*p == '_') ++p;
    scan = find_split(p);
    if (scan == nullptr || scan[2] == '\0') return false;
  }
  if (scan[2] == '\0') return false;
  if (!cfront() && find_split(scan + 2) != nullptr) return try_splits(mangled, declp, scan);
  return function_name(mangled, declp, scan);
}

// Tries each "__" in turn as the end of the function name until the name and the whole
// signature demangle.
bool Work::try_splits(const char** mangled, std::string* declp, const char* split) {
  for (; split != nullptr && split[2] != '\0'; split = find_split(split + 2)) {
    Work saved = *this;
    std::string decl = *declp;
    const char* p = *mangled;
    if (function_name(&p, &decl, split) && signature(&p, &decl) && *p == '\0') {
      *declp = std::move(decl);
      *mangled = p;
      return true;
    }
    // The state goes back to before the attempt, but not the work it spent: one
    // budget bounds every split of a name together.
    long steps_left = steps_;
    *this = std::move(saved);
    steps_ = steps_left;
  }
  return false;
}

bool Work::function_name(const char** mangled, std::string* declp, const char* split) {
  const char* name = *mangled;
  size_t len = static_cast<size_t>(split - name);
  size_t base = declp->size();
  declp->append(name, len);
  *mangled = split + 2;

  if (hp() && **mangled == 'X') {
    declp->push_back('<');
    ++*mangled;
    const char* end = *mangled + std::strlen(*mangled);
    if (!hp_template_args(mangled, end, declp)) return false;
    declp->push_back('>');
  }
  std::string fname = declp->substr(base);
  if (cfront() && (fname == "__ct" || fname == "__dt")) {
    if (fname == "__ct")
      ++constructor_;
    else
      ++destructor_;
    declp->resize(base);
    return true;
  }
  std::string op;
  if (operator_name(fname.c_str(), fname.size(), options_, &op)) {
    declp->resize(base);
    declp->append(op);
    return true;
  }
  return fname != ".";
}

bool Work::signature(const char** mangled, std::string* declp) {
  bool expect_func = false;
  bool expect_return_type = false;
  bool func_done = false;
  const char* oldmangled = nullptr;
  while (**mangled != '\0') {
    switch (**mangled) {
      case 'Q':
        oldmangled = *mangled;
        if (!qualified(mangled, declp, true, false)) return false;
        remember_type(oldmangled, static_cast<size_t>(*mangled - oldmangled));
        if (ixo_style()) expect_func = true;
        oldmangled = nullptr;
        break;
      case 'K':
        if (!qualified(mangled, declp, true, false)) return false;
        if (ixo_style()) expect_func = true;
        break;
      case 'B': {
        ++*mangled;
        int n;
        if (!get_count(mangled, &n) || static_cast<size_t>(n) >= btypes_.size() || !btype_set_[n])
          return false;
        declp->insert(0, std::string(btypes_[n]) + scope());
        expect_func = true;
        break;
      }
      case 'S':
        ++*mangled;
        static_type_ = true;
        break;
      case 'C':
      case 'V':
      case 'u':
        type_quals_ |= **mangled == 'C' ? kQualConst : **mangled == 'V' ? kQualVolatile : kQualRestrict;
        ++*mangled;
        break;
      case 'L':
        if (!hp()) return false;
        while (**mangled != '\0' && **mangled != '_') ++*mangled;
        if (**mangled != '_') return false;
        ++*mangled;
        break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        oldmangled = *mangled;
        if (!class_for_signature(mangled, declp)) return false;
        remember_type(oldmangled, static_cast<size_t>(*mangled - oldmangled));
        if ((ixo_style() || edg()) && **mangled != 'F') expect_func = true;
        oldmangled = nullptr;
        break;
      }
      case 'F':
        if (cfront()) forget_types();
        ++*mangled;
        if (!args(mangled, declp)) return false;
        func_done = true;
        if ((auto_style() || edg()) && **mangled == '_') {
          ++*mangled;
          std::string ignored;
          if (!type(mangled, &ignored)) return false;
        }
        break;
      case 't': {
        std::string tname;
        std::string trawname;
        if (!template_(mangled, &tname, &trawname, true, true)) return false;
        name_pending_xtor(declp, trawname);
        declp->insert(0, tname + scope());
        expect_func = true;
        break;
      }
      case 'H':
        if (!ixo_style()) return false;
        // A function template: its arguments follow the name.
        ++*mangled;
        if (!template_(mangled, declp, nullptr, false, false)) return false;
        if ((constructor_ & 1) == 0) expect_return_type = true;
        if (**mangled != '\0') ++*mangled;
        break;
      case '_':
        if (ixo_style() && expect_return_type) {
          ++*mangled;
          std::string ret;
          if (!type(mangled, &ret)) return false;
          ret.push_back(' ');
          declp->insert(0, ret);
          expect_return_type = false;
        } else if (hp()) {
          ++*mangled;
          while (is_digit(**mangled)) ++*mangled;
        } else {
          return false;
        }
        break;
      default:
        if (!ixo_style()) return false;
        expect_func = true;
        break;
    }
    if (expect_func) {
      if (lucid() || arm() || edg()) forget_types();
      if (!args(mangled, declp)) return false;
      func_done = true;
      expect_func = false;
    }
    if (declp->size() > kMaxText) return false;
  }
  if (ixo_style() && !func_done && !args(mangled, declp)) return false;
  if (params()) {
    if (static_type_) declp->append(" static");
    if (type_quals_ != 0) {
      declp->push_back(' ');
      declp->append(qualifier_text(type_quals_));
    }
  }
  return true;
}

}  // namespace ixo::old_demangle

namespace ixo {

char* old_cplus_demangle(const char* mangled, int options) {
  old_demangle::Work work(options, 0);
  std::string result;
  if (!work.demangle(mangled, &result)) return nullptr;
  return xstrdup(result.c_str());
}

bool old_operator_name(const char* name, int options, std::string* out) {
  return old_demangle::operator_name(name, std::strlen(name), options, out);
}

bool old_demangle_whole_type(const char* text, int options, std::string* out) {
  old_demangle::Work work(options, 0);
  return work.whole_type(text, out);
}

}  // namespace ixo
