// The argument types of an older-scheme mangled name ("f__C3Fooii", "__3Fooi",
// "Q23Foo3Bar", "t3Vec1Zi"), parsed straight into model types: classes are looked up as
// tags of the stabs being read, and every type read is remembered for the back-references
// 'T' and 'N'.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/demangle.h"
#include "vennik/debug/stabs_argtypes.h"

namespace {

// Turns the argument part of an older-scheme mangled name into an array of debug model types.
// Control runs from stab_demangle_argtypes through parse_prefix, which finds where the encoded
// part starts, to parse_signature, which reads the class and hands the rest to parse_args. Below
// that, parse_type recurses over pointers, functions and the like and ends in parse_fundamental. A
// demangler object carries what they share: the arguments so far, the remembered type texts, the
// nesting depth and the failure flag. The parsers advance *pp and return false on failure; a null
// output pointer means the text is just checked and stepped over.
struct remembered {
  const char* start;
  size_t length;
};

// State for one mangled name. The entries of typestrings point into that name, so it has to
// outlive this object, and their order matters because a back-reference is an index into them.
struct demangler {
  debug_model* m;
  stab_reader* r;
  const char* name;  // the whole mangled name, for the message
  std::vector<debug_type*> args;
  bool have_args = false;
  bool varargs = false;
  std::vector<remembered> typestrings;
  int depth = 0;
  bool failed = false;
};

// Prints its message once per name, and returns false so that a bool parser can return its result
// directly.
bool bad(demangler& d) {
  if (!d.failed) fprintf(stderr, "bad mangled name `%s'\n", d.name);
  d.failed = true;
  return false;
}

// Keeps nesting bounded: names from the file can nest without end.
struct nest {
  demangler& d;
  explicit nest(demangler& dm) : d(dm) { ++d.depth; }
  ~nest() { --d.depth; }
  bool too_deep() const { return d.depth > DEBUG_MAX_NESTING; }
};

// Fails without a digit and on a value above 0xffffff. Testing after each digit keeps v below 168
// million, so it can't overflow even a 32-bit unsigned long. On failure *pp may already stand past
// some digits.
bool read_number(const char** pp, unsigned* out) {
  if (!isdigit(static_cast<unsigned char>(**pp))) return false;
  unsigned long v = 0;
  while (isdigit(static_cast<unsigned char>(**pp))) {
    v = v * 10 + (**pp - '0');
    if (v > 0xffffff) return false;
    ++*pp;
  }
  *out = static_cast<unsigned>(v);
  return true;
}

// A count: one digit, or several digits ended by '_'.
bool get_count(const char** pp, unsigned* count) {
  if (!isdigit(static_cast<unsigned char>(**pp))) return false;
  *count = **pp - '0';
  ++*pp;
  if (isdigit(static_cast<unsigned char>(**pp))) {
    // Reads again from the first digit through a copy, because the longer form counts only when
    // '_' ends it: "12_" gives 12 and moves past the '_', while "12x" gives 1 and leaves "2x" for
    // the caller.
    const char* p = *pp - 1;
    unsigned n;
    if (read_number(&p, &n) && *p == '_') {
      *count = n;
      *pp = p + 1;
    }
  }
  return true;
}

debug_type* named_or_made(demangler& d, const char* name, debug_type* (*make)(demangler&)) {
  debug_type* t = debug_find_named_type(d.m, name);
  return t != nullptr ? t : make(d);
}

bool parse_type(demangler& d, const char** pp, debug_type** out);
bool parse_args(demangler& d, const char** pp, std::vector<debug_type*>* args, bool* varargs);

// A class name given by its length: the tag, or a named type first when `named_first`.
bool class_by_length(demangler& d, const char** pp, debug_type** out, bool named_first,
                     debug_type_kind kind, std::string* text = nullptr) {
  unsigned len;
  // strnlen keeps a length larger than the rest of the name from moving *pp past its end: "3Foo"
  // gives Foo, "9Foo" is bad.
  if (!read_number(pp, &len) || len == 0 || strnlen(*pp, len) < len) return bad(d);
  std::string name(*pp, len);
  *pp += len;
  if (text != nullptr) *text = name;
  if (out == nullptr) return true;
  debug_type* t = named_first ? debug_find_named_type(d.m, name.c_str()) : nullptr;
  if (t == nullptr) t = stab_find_tagged_type(d.m, d.r, name.c_str(), len, kind);
  *out = t;
  return t != nullptr || bad(d);
}

// A template "t<len><name><count><params>"; its printed form in *printed when asked.
bool parse_template(demangler& d, const char** pp, std::string* printed) {
  // Parameters are parsed with a null output, since the finished type is found by its printed name
  // and not built from its parts.
  nest n(d);
  if (n.too_deep()) return bad(d);
  const char* start = *pp;
  ++*pp;  // 't'
  unsigned len;
  if (!read_number(pp, &len) || len == 0 || strnlen(*pp, len) < len) return bad(d);
  *pp += len;
  unsigned count;
  if (!get_count(pp, &count)) return bad(d);
  for (unsigned i = 0; i < count; ++i) {
    if (**pp == 'Z') {
      ++*pp;
      if (!parse_type(d, pp, nullptr)) return false;
      continue;
    }
    // A value parameter: its type, then the value as that type's first letter says.
    const char* letter = *pp;
    while (*letter == 'C' || *letter == 'U' || *letter == 'S' || *letter == 'V') ++letter;
    // Saved before parse_type moves over it, as it decides how the value is written. A 'T'
    // back-reference would hide that letter, and void has no values.
    char kind = *letter;
    if (kind == 'T' || kind == 'v') return bad(d);
    if (!parse_type(d, pp, nullptr)) return false;
    auto digits = [&] {
      const char* s = *pp;
      while (isdigit(static_cast<unsigned char>(**pp))) ++*pp;
      return *pp != s;
    };
    if (kind == 'P' || kind == 'p' || kind == 'R') {
      unsigned nlen;
      if (!read_number(pp, &nlen) || strnlen(*pp, nlen) < nlen) return bad(d);
      *pp += nlen;
    } else if (kind == 'b') {
      if (**pp != '0' && **pp != '1') return bad(d);
      ++*pp;
    } else if (kind == 'c') {
      if (**pp == 'm') ++*pp;
      if (**pp == '0' || !digits()) return bad(d);
    } else if (kind == 'r' || kind == 'd' || kind == 'f') {
      if (**pp == 'm') ++*pp;
      if (!digits()) return bad(d);
      if (**pp == '.') {
        ++*pp;
        digits();
      }
      if (**pp == 'e') {
        ++*pp;
        if (**pp == 'm') ++*pp;
        digits();
      }
    } else {
      // Other kinds, types written as class names among them, take a whole number: in "t3Arr1i10"
      // the type is i and the value 10.
      if (**pp == 'm') ++*pp;
      if (!digits()) return bad(d);
    }
  }
  if (printed == nullptr) return true;
  // The library demangler does the printing: a made-up member function name in front turns the
  // template into a full mangled name, and the class is what comes before the "::" in the result.
  std::string text = "NoSuchStrinG__" + std::string(start, *pp - start);
  char* full = cplus_demangle(text.c_str(), DEMANGLE_ANSI);
  if (full == nullptr) return bad(d);
  std::string s = full;
  free(full);
  size_t cut = s.find("::NoSuchStrinG");
  if (cut == std::string::npos) return bad(d);
  s.resize(cut);
  printed->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    // Drops spaces except one between two '>': "P<int, char>" becomes "P<int,char>", but "A<B<int>
    // >" keeps its space. The result is looked up as a tag name, so its spelling matters.
    if (s[i] == ' ' && !(i > 0 && s[i - 1] == '>' && i + 1 < s.size() && s[i + 1] == '>'))
      continue;
    *printed += s[i];
  }
  return true;
}

// A qualified name 'Q': its parts, each looked up in the previous one when a type is wanted.
bool parse_qualified(demangler& d, const char** pp, debug_type** out) {
  ++*pp;  // 'Q'
  unsigned count;
  // A part count of several digits stands between underscores, as in "Q_12_". The plain form takes
  // one digit, so "Q23Foo3Bar" has two parts, not 23.
  if (**pp == '_') {
    ++*pp;
    if (**pp == '0' || !read_number(pp, &count) || **pp != '_') return bad(d);
    ++*pp;
  } else {
    if (!isdigit(static_cast<unsigned char>(**pp))) return bad(d);
    count = **pp - '0';
    ++*pp;
    if (**pp == '_') ++*pp;
  }
  debug_type* context = nullptr;
  for (unsigned i = 0; i < count; ++i) {
    bool last = i + 1 == count;
    if (**pp == '_') ++*pp;
    std::string part;
    if (**pp == 't') {
      if (!parse_template(d, pp, out ? &part : nullptr)) return false;
    } else if (!class_by_length(d, pp, nullptr, false, DEBUG_KIND_ILLEGAL, &part)) {
      return false;
    }
    if (out == nullptr) continue;
    debug_type* found = nullptr;
    // A nested class is looked for among the outer class's fields by the name of the field's type,
    // not of the field. For "Q23Foo3Bar", Foo is found as a tag and becomes the context for Bar.
    if (context != nullptr) {
      debug_field** fields = debug_get_fields(d.m, context);
      for (; fields != nullptr && *fields != nullptr && found == nullptr; ++fields) {
        debug_type* ft = debug_get_field_type(d.m, *fields);
        const char* ftname = debug_get_type_name(d.m, ft);
        if (ftname != nullptr && part == ftname) found = ft;
      }
    }
    // If the context didn't have it, the last part may be an ordinary named type. Outer parts must
    // be able to hold others, so they are looked up as class tags.
    if (found == nullptr && last) found = debug_find_named_type(d.m, part.c_str());
    if (found == nullptr)
      found = stab_find_tagged_type(d.m, d.r, part.c_str(), static_cast<int>(part.size()),
                                    last ? DEBUG_KIND_ILLEGAL : DEBUG_KIND_CLASS);
    if (found == nullptr) return bad(d);
    context = found;
  }
  if (out != nullptr) *out = context;
  return true;
}

debug_type* make_int(demangler& d, unsigned size, bool unsignedp) {
  return debug_make_int_type(d.m, size, unsignedp);
}

// A fundamental type with its modifiers, or a class name.
bool parse_fundamental(demangler& d, const char** pp, debug_type** out) {
  bool constp = false, volatilep = false, unsignedp = false, signedp = false;
  // parse_type takes a leading 'C' itself, so constp is set here by a 'C' that follows another
  // modifier, as in "VCi".
  for (;; ++*pp) {
    if (**pp == 'C') constp = true;
    else if (**pp == 'U') unsignedp = true;
    else if (**pp == 'S') signedp = true;
    else if (**pp == 'V') volatilep = true;
    else break;
  }
  debug_type* t = nullptr;
  // Basic types are looked up, and made if missing, even when out is null; the result is then
  // dropped.
  auto lookup = [&](const char* name, debug_type* made_if_missing_fn(demangler&)) {
    t = named_or_made(d, name, made_if_missing_fn);
  };
  switch (**pp) {
    case 'v':
      lookup("void", [](demangler& dm) { return debug_make_void_type(dm.m); });
      break;
    case 'x':
      if (unsignedp) lookup("long long unsigned int", [](demangler& dm) { return make_int(dm, 8, true); });
      else lookup("long long int", [](demangler& dm) { return make_int(dm, 8, false); });
      break;
    case 'l':
      if (unsignedp) lookup("long unsigned int", [](demangler& dm) { return make_int(dm, 4, true); });
      else lookup("long int", [](demangler& dm) { return make_int(dm, 4, false); });
      break;
    case 'i':
      if (unsignedp) lookup("unsigned int", [](demangler& dm) { return make_int(dm, 4, true); });
      else lookup("int", [](demangler& dm) { return make_int(dm, 4, false); });
      break;
    case 's':
      if (unsignedp) lookup("short unsigned int", [](demangler& dm) { return make_int(dm, 2, true); });
      else lookup("short int", [](demangler& dm) { return make_int(dm, 2, false); });
      break;
    case 'b':
      lookup("bool", [](demangler& dm) { return debug_make_bool_type(dm.m, 4); });
      break;
    case 'c':
      if (unsignedp) lookup("unsigned char", [](demangler& dm) { return make_int(dm, 1, true); });
      else if (signedp) lookup("signed char", [](demangler& dm) { return make_int(dm, 1, false); });
      else lookup("char", [](demangler& dm) { return make_int(dm, 1, false); });
      break;
    case 'w':
      lookup("__wchar_t", [](demangler& dm) { return make_int(dm, 2, true); });
      break;
    case 'r':
      lookup("long double", [](demangler& dm) { return debug_make_float_type(dm.m, 8); });
      break;
    case 'd':
      lookup("double", [](demangler& dm) { return debug_make_float_type(dm.m, 8); });
      break;
    case 'f':
      lookup("float", [](demangler& dm) { return debug_make_float_type(dm.m, 4); });
      break;
    case 'G':
      ++*pp;
      if (!isdigit(static_cast<unsigned char>(**pp))) return bad(d);
      [[fallthrough]];
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      if (!class_by_length(d, pp, out ? &t : nullptr, true, DEBUG_KIND_ILLEGAL)) return false;
      --*pp;  // the common step below moves past one character
      break;
    case 't': {
      std::string printed;
      if (!parse_template(d, pp, out ? &printed : nullptr)) return false;
      if (out != nullptr) {
        t = stab_find_tagged_type(d.m, d.r, printed.c_str(), static_cast<int>(printed.size()),
                                  DEBUG_KIND_CLASS);
        if (t == nullptr) return bad(d);
      }
      --*pp;
      break;
    }
    default:
      return bad(d);  // the end of the text, '_' or an unknown letter
  }
  ++*pp;
  // Has to come before the null test, because class names and templates leave t null when no type
  // is wanted.
  if (out == nullptr) return true;
  if (t == nullptr) return bad(d);
  if (constp) t = debug_make_const_type(d.m, t);
  if (volatilep) t = debug_make_volatile_type(d.m, t);
  *out = t;
  return true;
}

// Reads the outermost layer first and recurses for what it applies to, so "PCi" becomes a pointer
// to const int, with the inner type built first. Depth is counted here, which also bounds
// back-references and nested argument lists, as both lead back into this method.
bool parse_type(demangler& d, const char** pp, debug_type** out) {
  nest n(d);
  if (n.too_deep()) return bad(d);
  debug_type* inner = nullptr;
  debug_type** want = out ? &inner : nullptr;
  switch (**pp) {
    case 'P': case 'p':
      ++*pp;
      if (!parse_type(d, pp, want)) return false;
      if (out) *out = debug_make_pointer_type(d.m, inner);
      return true;
    case 'R':
      ++*pp;
      if (!parse_type(d, pp, want)) return false;
      if (out) *out = debug_make_reference_type(d.m, inner);
      return true;
    case 'A': {
      ++*pp;
      unsigned high;
      // The number is the highest index, not the length: "A9_i" is an array of ten int, indexed 0
      // to 9.
      if (!read_number(pp, &high) || **pp != '_') return bad(d);
      ++*pp;
      if (!parse_type(d, pp, want)) return false;
      if (out) {
        debug_type* index = debug_find_named_type(d.m, "int");
        if (index == nullptr) index = debug_make_int_type(d.m, 4, false);
        *out = debug_make_array_type(d.m, inner, index, 0, high, false);
      }
      return true;
    }
    case 'T': {
      ++*pp;
      unsigned i;
      if (!get_count(pp, &i) || i >= d.typestrings.size()) return bad(d);
      // Parses the remembered text again through a separate pointer, so *pp stays just past the
      // index. This also works when the text was first read without building a type.
      const char* p = d.typestrings[i].start;
      return parse_type(d, &p, out);
    }
    case 'F': {
      ++*pp;
      std::vector<debug_type*> args;
      bool varargs = false;
      // parse_args leaves the '_' unread, and the return type follows it: "PFi_v" is a pointer to
      // a function taking int and returning void. Nested arguments are remembered ahead of the
      // type that contains them, so as a first argument this text adds "i" and then "PFi_v".
      if (!parse_args(d, pp, out ? &args : nullptr, &varargs)) return false;
      if (**pp != '_') return bad(d);
      ++*pp;
      if (!parse_type(d, pp, want)) return false;
      if (out) {
        auto** a = d.m->arena.array<debug_type*>(args.size() + 1);
        for (size_t k = 0; k < args.size(); ++k) a[k] = args[k];
        *out = debug_make_function_type(d.m, inner, a, varargs);
      }
      return true;
    }
    case 'M': case 'O': {
      // 'M' is a member function and 'O' a data member: "M3FooFi_v" takes int and returns void,
      // "O3Foo_i" is an int member of Foo.
      bool method = **pp == 'M';
      ++*pp;
      debug_type* klass = nullptr;
      if (**pp == 'Q') {
        if (!parse_qualified(d, pp, out ? &klass : nullptr)) return false;
      } else if (!class_by_length(d, pp, out ? &klass : nullptr, false, DEBUG_KIND_CLASS)) {
        return false;
      }
      std::vector<debug_type*> args;
      bool varargs = false;
      if (method) {
        // A qualifier on the member function is stepped over and doesn't reach the model.
        if (**pp == 'C' || **pp == 'V') ++*pp;
        if (**pp != 'F') return bad(d);
        ++*pp;
        if (!parse_args(d, pp, out ? &args : nullptr, &varargs)) return false;
      }
      if (**pp != '_') return bad(d);
      ++*pp;
      if (!parse_type(d, pp, want)) return false;
      if (out) {
        if (method) {
          auto** a = d.m->arena.array<debug_type*>(args.size() + 1);
          for (size_t k = 0; k < args.size(); ++k) a[k] = args[k];
          *out = debug_make_method_type(d.m, inner, klass, a, varargs);
        } else {
          *out = debug_make_offset_type(d.m, klass, inner);
        }
      }
      return true;
    }
    case 'G':
      ++*pp;
      return parse_type(d, pp, out);
    case 'C':
      ++*pp;
      if (!parse_type(d, pp, want)) return false;
      if (out) *out = debug_make_const_type(d.m, inner);
      return true;
    case 'Q':
      return parse_qualified(d, pp, out);
    default:
      return parse_fundamental(d, pp, out);
  }
}

// One type, remembered for later back-references.
bool parse_remembered_type(demangler& d, const char** pp, debug_type** out) {
  const char* start = *pp;
  if (!parse_type(d, pp, out)) return false;
  // Added after the type is parsed, so a reference inside a type can reach only those finished
  // before it.
  d.typestrings.push_back({start, static_cast<size_t>(*pp - start)});
  return true;
}

// Reads types until '_', 'e' or the end of the text, and leaves a '_' for the caller. With a null
// args the types are still remembered, which keeps later indexes right.
bool parse_args(demangler& d, const char** pp, std::vector<debug_type*>* args, bool* varargs) {
  while (**pp != '\0' && **pp != '_' && **pp != 'e') {
    if (**pp == 'N' || **pp == 'T') {
      bool repeat = **pp == 'N';
      ++*pp;
      unsigned times = 1;
      // 'T' repeats an earlier type once, 'N' a given number of times: in "iN20" the count is 2
      // and the index 0, so the list is three int. The reference itself isn't remembered as a new
      // type.
      if (repeat && !get_count(pp, &times)) return bad(d);
      unsigned index;
      if (!get_count(pp, &index) || index >= d.typestrings.size()) return bad(d);
      for (unsigned k = 0; k < times; ++k) {
        const char* p = d.typestrings[index].start;
        debug_type* t = nullptr;
        if (!parse_type(d, &p, args ? &t : nullptr)) return false;
        if (args) args->push_back(t);
      }
      continue;
    }
    debug_type* t = nullptr;
    if (!parse_remembered_type(d, pp, args ? &t : nullptr)) return false;
    if (args) args->push_back(t);
  }
  if (**pp == 'e') {
    ++*pp;
    *varargs = true;
  }
  return true;
}

// The function name part ends at `end` (a "__"); conversion operators name a type there.
bool parse_function_name(demangler& d, const char* start, const char* end) {
  // A conversion operator's type is remembered ahead of the class: "__opi__3Foo" stores "i" as 0
  // and "3Foo" as 1. Without this step later indexes would be off by one.
  size_t len = static_cast<size_t>(end - start);
  const char* type_text = nullptr;
  if (len > 5 && strncmp(start, "type", 4) == 0 && (start[4] == '$' || start[4] == '.'))
    type_text = start + 5;
  else if (len > 4 && strncmp(start, "__op", 4) == 0)
    type_text = start + 4;
  if (type_text == nullptr) return true;
  return parse_remembered_type(d, &type_text, nullptr);
}

// Where the encoded part begins, after the function name.
bool parse_prefix(demangler& d, const char** pp, unsigned name_length) {
  const char* name = *pp;
  const char* scan;
  // A known length settles where the name ends even if the name itself holds "__", where the
  // search below would stop too early.
  if (name_length != 0) {
    scan = name + name_length;
    if (strncmp(scan, "__", 2) != 0) return bad(d);
  } else {
    scan = strstr(name, "__");
    if (scan == nullptr) return bad(d);
    while (scan[2] == '_') ++scan;  // the last pair of a run of underscores
  }
  // With nothing before the "__" and a class after it, there is no function name: "__3Fooi" leaves
  // "3Fooi" as the encoded part.
  if (scan == name && (isdigit(static_cast<unsigned char>(scan[2])) || scan[2] == 'Q' ||
                       scan[2] == 't')) {
    *pp = scan + 2;  // a constructor
    return true;
  }
  if (scan == name) {
    // The name itself starts with underscores, as operators do: in "__eq__3Foo" the separator is
    // the second "__".
    const char* p = scan;
    while (*p == '_') ++p;
    scan = strstr(p, "__");
    if (scan == nullptr || scan[2] == '\0') return bad(d);
  } else if (scan[2] == '\0') {
    return bad(d);
  }
  *pp = scan + 2;
  return parse_function_name(d, name, scan);
}

// A qualified class of the signature, remembered as a type string.
bool parse_remembered_qualified(demangler& d, const char** pp) {
  const char* start = *pp;
  if (!parse_qualified(d, pp, nullptr)) return false;
  d.typestrings.push_back({start, static_cast<size_t>(*pp - start)});
  return true;
}

// The class of a member function is remembered but is not an argument, so it isn't added to
// d.args. In "__3FooRT0" it becomes type 0, and the one argument is a reference to Foo.
bool parse_signature(demangler& d, const char** pp) {
  bool read = false;
  while (**pp != '\0') {
    bool args_follow = false;
    switch (**pp) {
      case 'Q':
        if (!parse_remembered_qualified(d, pp)) return false;
        args_follow = true;
        break;
      // These marks describe the member function, not its arguments: "f__C3Fooii" goes on to the
      // class and then to two int.
      case 'S': case 'C':
        ++*pp;
        break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        const char* start = *pp;
        if (!class_by_length(d, pp, nullptr, false, DEBUG_KIND_ILLEGAL)) return false;
        d.typestrings.push_back({start, static_cast<size_t>(*pp - start)});
        args_follow = true;
        break;
      }
      // Opens the list of a function outside a class. Without it a first argument such as "3Foo"
      // would be taken for the class.
      case 'F':
        ++*pp;
        args_follow = true;
        break;
      case 't': {
        const char* start = *pp;
        if (!parse_template(d, pp, nullptr)) return false;
        d.typestrings.push_back({start, static_cast<size_t>(*pp - start)});
        args_follow = true;
        break;
      }
      case '_':
        return bad(d);
      default:
        args_follow = true;
        break;
    }
    if (args_follow) {
      if (!parse_args(d, pp, &d.args, &d.varargs)) return false;
      d.have_args = true;
      read = true;
    }
  }
  if (!read) d.have_args = true;  // an empty list
  return true;
}

}  // namespace

// Names starting with "_Z" use the newer scheme and go to another parser. For the older one, a
// failure returns null and leaves *varargs unwritten, and a name_length of 0 means the length
// isn't known. The array is allocated from the model's arena.
debug_type** stab_demangle_argtypes(debug_model* m, stab_reader* r, const char* physname,
                                    bool* varargs, unsigned name_length) {
  if (strncmp(physname, "_Z", 2) == 0)
    return stab_demangle_components_argtypes(m, r, physname, varargs);
  demangler d{m, r, physname};
  const char* p = physname;
  if (!parse_prefix(d, &p, name_length) || !parse_signature(d, &p)) return nullptr;
  if (!d.have_args) {
    fputs("no argument types in mangled string\n", stderr);
    return nullptr;
  }
  *varargs = d.varargs;
  auto** a = m->arena.array<debug_type*>(d.args.size() + 1);
  for (size_t i = 0; i < d.args.size(); ++i) a[i] = d.args[i];
  return a;
}
