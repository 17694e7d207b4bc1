// Older C++ mangling schemes: types, function arguments, class and qualified names, and
// templates (the family's own rules and the cfront-style template names).
#include <climits>
#include <cstdio>
#include <cstring>

#include "support/cplus_dem_old_work.h"

namespace ixo::old_demangle {


// A run of decimal digits; -1 when there are none or the value overflows. The digits
// are consumed either way.
int consume_count(const char** mangled) {
  if (!is_digit(**mangled)) return -1;
  long long count = 0;
  bool overflow = false;
  while (is_digit(**mangled)) {
    count = count * 10 + (**mangled - '0');
    // Clamping to INT_MAX keeps the next multiplication well inside long long while the remaining
    // digits are skipped. "99999999999" is therefore consumed whole and returns -1.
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
  // Without underscores a single digit is taken: "12" returns 1 and leaves "2", while "_12_"
  // returns 12.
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
    // The lookahead uses its own pointer, so *mangled stays after the first digit unless a '_'
    // confirms the longer number. "12_" gives 12, but "12i" gives 1 and leaves "2i".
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

// Stores the mangled text, not the printed form; 'T' and 'N' references parse it again through
// type. Nested argument lists raise forgetting_types_ so that their types don't shift the
// numbering of the outer ones.
void Work::remember_type(const char* start, size_t len) {
  if (forgetting_types_ > 0) return;
  types_.emplace_back(start, len);
}

// Reads arguments up to '_', 'e' or the end of the text. Parsing goes ahead even when params() is
// off, because the position and the remembered types must still advance; just the printing is
// skipped.
bool Work::args(const char** mangled, std::string* declp) {
  DepthGuard guard(this);
  if (!guard.ok()) return false;
  bool need_comma = false;
  if (params()) {
    declp->push_back('(');
    if (**mangled == '\0') declp->append("void");
  }
  // Pending repeats keep the loop going after the text has run out. In "in2" the 'n' yields one
  // copy at once and leaves nrepeats_ at 1, and the next pass delivers the second, giving "(int,
  // int, int)".
  while ((**mangled != '_' && **mangled != '\0' && **mangled != 'e') || nrepeats_ > 0) {
    if (declp->size() > kMaxText || !step()) return false;
    // For example, if 'i' is the first remembered type, "iN20" reads count 2 and index 0 and gives
    // "(int, int, int)".
    if ((**mangled == 'N' || **mangled == 'T') && nrepeats_ == 0) {
      // Repeats of a remembered type: "N" count index, or "T" index.
      char letter = *(*mangled)++;
      int r = 1;
      if (letter == 'N' && !get_count(mangled, &r)) return false;
      int t;
      // With ten or more remembered types these styles write the index as a plain run of digits,
      // which get_count would cut to one digit when no '_' follows.
      if ((hp() || arm() || edg()) && types_.size() >= 10) {
        t = consume_count(mangled);
        if (t < 1) return false;
      } else if (!get_count(mangled, &t)) {
        return false;
      }
      // The cfront styles count remembered types from 1, so an index of 0 turns into -1 and is
      // rejected by the range test.
      if (cfront()) --t;
      if (t < 0 || static_cast<size_t>(t) >= types_.size()) return false;
      while (r-- > 0) {
        if (declp->size() > kMaxText || !step()) return false;
        std::string arg;
        // A separate pointer walks the remembered text, so the position in the main name doesn't
        // move. Going to type directly instead of arg means the repeat is not remembered again and
        // previous_argument_ stays as it was.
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

// Produces one argument per call. While nrepeats_ is positive it returns previous_argument_ and
// reads nothing; otherwise it parses a type and records it for later repeats.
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
    // A repeat count above 9 needs a closing '_', as in "n12_", to separate it from whatever comes
    // next.
    if (nrepeats_ > 9) {
      if (**mangled != '_') return false;
      ++*mangled;
    }
    // This recursion goes one level deep: nrepeats_ is now positive, so the call takes the branch
    // at the top, which also fails if there is no earlier argument to repeat.
    return arg(mangled, result);
  }
  const char* start = *mangled;
  if (!type(mangled, result)) return false;
  // The slice covers exactly what this argument used in the main name. That holds for a 'T' type
  // as well, since type then continues on a pointer of its own.
  remember_type(start, static_cast<size_t>(*mangled - start));
  previous_argument_ = *result;
  have_previous_argument_ = true;
  return true;
}

// Reads an index and a level, each a digit or '_' digits '_'. With stored arguments, "01" yields
// the text of argument 0; without them it yields "T0". The level must be present but doesn't
// affect the text.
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

// The first loop collects pointers, arrays, functions and qualifiers in decl, the switch after it
// reads the base type, and the two are joined with the base in front. In ANSI style "PCc" builds
// "*", then "const *", and ends as "char const *".
bool Work::type(const char** mangled, std::string* result) {
  DepthGuard guard(this);
  if (!guard.ok() || !step()) return false;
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
        // The '_' is optional here because integral_value already takes it after a bound above 9.
        // For "A5_c" it is still there, for "A10_c" it is gone.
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
        // Redirecting the local mangled leaves the caller's position just after the index, while
        // the rest of this call reads the remembered text.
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
        // Besides keeping the numbering stable, this stops types_ from growing while a caller may
        // still hold a pointer into one of its strings.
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
        // A function type may end the text with no return type; fund_type then yields an empty
        // base.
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
        // The class goes in front of what has been collected and the whole is parenthesized.
        // "PM3FooFi_v" turns "*" into "(Foo::*)", then adds "(int)", and ends as "void
        // (Foo::*)(int)".
        decl.insert(0, cls + "::");
        decl.insert(0, "(");
        decl.push_back(')');
        // The qualifier is read before the arguments but printed after them, so it is held here
        // until they are done.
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
        // Unlike in the 'F' case, the '_' is mandatory, for data members as well as member
        // functions.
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
        // Outside ANSI style the qualifier is consumed but not printed.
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
      // A slot can be in range yet still unset, because qualified and fund_type reserve theirs
      // before the name is complete. The flag rejects a reference to such an unfinished type.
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
      // When called from type, leading qualifiers have already gone into decl, so these cases
      // matter after 'U', 'S' or 'J': in ANSI style "UCi" gives "unsigned const int".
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
    // Nothing is consumed and the call succeeds, so "U" alone means "unsigned" and a missing
    // return type is allowed. Callers that loop must check that they advance.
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
      // Room for the longest run of 36 characters and the terminating null.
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
      // The digits are hexadecimal and give the width: "I20" is 0x20, or 32, and prints "int32_t";
      // "UI20" prints "unsigned int32_t".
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
      // The slot is reserved before the name is read, so classes inside cfront-style template
      // arguments get later slots than the class itself.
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
  // The value -1 marks a name without template arguments. cfront_template sets the offset of '<'
  // when it finds some, and then last_name leaves them out: "12Foo__pt__1_i" appends "Foo<int>"
  // but gives last_name "Foo".
  temp_start_ = -1;
  if (!cfront_template(mangled, n, result)) return false;
  if (last_name != nullptr) {
    // The offset is relative to this name, so before is added to skip any qualifiers already in
    // result.
    size_t end = temp_start_ >= 0 ? before + static_cast<size_t>(temp_start_) : result->size();
    last_name->assign(*result, before, end - before);
  }
  return true;
}

// The low bit of each counter marks a pending name, and the decrement clears it so that the name
// is added once. A destructor takes precedence: for class Foo, "~Foo" goes in front of declp.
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
  // This must precede the inserts below, since they all go to the front. A pending constructor of
  // "Foo<int>" first puts "Foo" there, then the separator and full class name make
  // "Foo<int>::Foo".
  name_pending_xtor(declp, raw);
  remember_ktype(name);
  remember_btype(name, bindex);
  declp->insert(0, scope());
  declp->insert(0, name);
  return true;
}

// Reads 'Q', a count and that many components, or 'K' and the index of a remembered prefix:
// "Q23Foo3Bar" gives "Foo::Bar" when scope() is "::". With append the text goes at the end of
// result, otherwise in front of it as a qualifier.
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
    // A remembered prefix is one joined string, so its last component is cut out after the final
    // separator, ready for a constructor or destructor name.
    size_t p = temp.rfind(scope());
    last_name = p == std::string::npos ? temp : temp.substr(p + std::strlen(scope()));
    qualifiers = 0;
  } else if (**mangled == 'Q') {
    // Counts above 9 use the form "Q_12_"; the short form takes one digit from 1 to 9 and an
    // optional '_'.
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
      // The text came from ktypes_ itself, and storing it again would shift the indexes of later
      // 'K' references.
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
    // The whole prefix so far is stored, before the separator is added: "Foo" first, then
    // "Foo::Bar".
    if (remember_k) remember_ktype(temp);
    if (qualifiers > 0) temp.append(scope());
  }
  // Recorded before a constructor or destructor name is added, so a later 'B' reference gives just
  // the class.
  remember_btype(temp, bindex);

  if (isfuncname) {
    temp.append(scope());
    if ((destructor_ & 1) != 0) {
      temp.push_back('~');
      --destructor_;
    } else {
      --constructor_;
    }
    // last_name comes without template arguments from template_ and class_name, so a pending
    // constructor turns "Foo::Bar<int>" into "Foo::Bar<int>::Bar".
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

}  // namespace ixo::old_demangle
