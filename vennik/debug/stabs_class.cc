// Struct, union and class bodies in stabs: the size, base classes after '!', data and
// static members (and the C++ abbreviations for virtual-table and virtual-base pointers),
// method groups with their variants, and the virtual-table pointer part after '~'.
#include "vennik/debug/stabs_class.h"

#include <cstring>
#include <vector>

#include "vennik/debug/stabs_argtypes.h"

namespace {

// Parses the body of a struct, union or class stab and builds the matching model type.
// stab_parse_class_members reads the size and then runs four parsers for bases, fields, methods
// and the virtual-table part. They share one cursor, `pp`, and each starts where the previous one
// stopped, so their order is that of the text. Nested types go back to stab_parse_type with a
// greater depth. A failure in one part ends the whole parse with null, whereas unknown flag
// characters mostly give a warning and a default.
template <typename T>
T** to_array(debug_model* m, const std::vector<T*>& items) {
  // One slot more than the items, left unwritten as the null terminator; this counts on cleared
  // arena memory.
  auto** a = m->arena.array<T*>(items.size() + 1);
  for (size_t i = 0; i < items.size(); ++i) a[i] = items[i];
  return a;
}

// Steps over one required character. On a mismatch the cursor stays put and the complaint shows
// `orig`, the start of the enclosing item, not the point of failure.
bool expect(const char** pp, char c, const char* orig) {
  if (**pp != c) {
    stab_complain_bad(orig);
    return false;
  }
  ++*pp;
  return true;
}

// Without a '!' there are no bases and the cursor is left alone. In "!1,020,T;" the count is 1,
// '0' means not virtual, '2' means public, the next 0 is the bit position, and T stands for the
// base's type text.
bool parse_baseclasses(debug_model* m, stab_reader* r, const char** pp,
                       std::vector<debug_baseclass*>* out, int depth) {
  const char* orig = *pp;
  if (**pp != '!') return true;
  ++*pp;
  debug_saddr count = stab_parse_number(pp, nullptr);
  if (!expect(pp, ',', orig)) return false;
  // A zero or negative count reads no entries. A count larger than the text holds fails when a
  // comma or type is missing.
  for (debug_saddr i = 0; i < count; ++i) {
    bool is_virtual = false;
    switch (**pp) {
      case '0': break;
      case '1': is_virtual = true; break;
      default: stab_warn("unknown virtual character for baseclass", *pp); break;
    }
    // The flag character is skipped even when unknown, but the terminating null is not, so the
    // cursor cannot run past the string. The same test guards the other flag characters in this
    // file.
    if (**pp) ++*pp;
    debug_visibility visibility = DEBUG_VISIBILITY_PUBLIC;
    switch (**pp) {
      case '0': visibility = DEBUG_VISIBILITY_PRIVATE; break;
      case '1': visibility = DEBUG_VISIBILITY_PROTECTED; break;
      case '2': visibility = DEBUG_VISIBILITY_PUBLIC; break;
      default: stab_warn("unknown visibility character for baseclass", *pp); break;
    }
    if (**pp) ++*pp;
    debug_saddr bitpos = stab_parse_number(pp, nullptr);
    if (!expect(pp, ',', orig)) return false;
    debug_type* type = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
    if (type == nullptr) return false;
    // A missing ';' fails the stab without a message of its own.
    if (**pp != ';') return false;
    ++*pp;
    out->push_back(debug_make_baseclass(m, type, bitpos, is_virtual, visibility));
  }
  return true;
}

// A "$v" or ".v" member: the pointer to the virtual table or to a virtual base.
debug_field* parse_cpp_abbrev(debug_model* m, stab_reader* r, const char** pp, int depth) {
  const char* orig = *pp;
  ++*pp;  // the marker
  if (**pp != 'v') {
    stab_complain_bad(*pp);
    return nullptr;
  }
  ++*pp;
  char cpp_abbrev = **pp;
  if (cpp_abbrev != '\0') ++*pp;
  // The context type is read for each abbreviation letter, because its text must be consumed to
  // reach the ':'. Only 'b' uses the type itself, for the member name.
  debug_type* context = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
  if (context == nullptr) return nullptr;
  const char* name;
  switch (cpp_abbrev) {
    case 'f':
      name = "_vptr$";
      break;
    case 'b': {
      const char* type_name = debug_get_type_name(m, context);
      if (type_name == nullptr) {
        // An unnamed base still gets a member, under a placeholder name, so the rest of the class
        // can be read.
        stab_warn("unnamed $vb type", orig);
        type_name = "FOO";
      }
      size_t n = std::strlen(type_name);
      char* joined = static_cast<char*>(m->arena.allocate(n + 4));
      std::memcpy(joined, "_vb$", 4);
      std::memcpy(joined + 4, type_name, n);
      joined[n + 4] = '\0';
      name = joined;
      break;
    }
    // An unknown letter only warns. The layout after it is taken to be the same, so parsing goes
    // on.
    default:
      stab_warn("unrecognized C++ abbreviation", orig);
      name = "INVALID_CPLUSPLUS_ABBREV";
      break;
  }
  if (!expect(pp, ':', orig)) return nullptr;
  debug_type* type = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
  if (type == nullptr) return nullptr;
  if (!expect(pp, ',', orig)) return nullptr;
  debug_saddr bitpos = stab_parse_number(pp, nullptr);
  if (!expect(pp, ';', orig)) return nullptr;
  // The size is given as 0 because this form has no size field: in "$vfT:U,0;" the 0 is the bit
  // position and ';' follows at once.
  return debug_make_field(m, name, type, bitpos, 0, DEBUG_VISIBILITY_PRIVATE);
}

// One data or static member `name:[/V]type,pos,size;` or `name:[/V]type:physname;`.
debug_field* parse_field(debug_model* m, stab_reader* r, const char** pp, const char* colon,
                         bool* staticsp, int depth) {
  // The caller has already found the colon, so the name is whatever lies before it. In
  // "x:T,32,16;" the name is x, the bit position 32 and the bit size 16.
  const char* orig = *pp;
  const char* name = stab_savestring(m, *pp, colon - *pp);
  *pp = colon + 1;
  debug_visibility visibility = DEBUG_VISIBILITY_PUBLIC;
  if (**pp == '/') {
    ++*pp;
    switch (**pp) {
      case '0': visibility = DEBUG_VISIBILITY_PRIVATE; break;
      case '1': visibility = DEBUG_VISIBILITY_PROTECTED; break;
      case '2': visibility = DEBUG_VISIBILITY_PUBLIC; break;
      default: stab_warn("unknown visibility character for field", *pp); break;
    }
    if (**pp) ++*pp;
  }
  debug_type* type = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
  if (type == nullptr) return nullptr;
  // A second colon after the type marks a static member, which has a physical name up to ';' in
  // place of a position and size.
  if (**pp == ':') {
    ++*pp;
    const char* end = std::strchr(*pp, ';');
    if (end == nullptr) {
      stab_complain_bad(orig);
      return nullptr;
    }
    const char* physname = stab_savestring(m, *pp, end - *pp);
    *pp = end + 1;
    *staticsp = true;
    return debug_make_static_member(m, name, type, physname, visibility);
  }
  if (!expect(pp, ',', orig)) return nullptr;
  debug_saddr bitpos = stab_parse_number(pp, nullptr);
  if (!expect(pp, ',', orig)) return nullptr;
  debug_saddr bitsize = stab_parse_number(pp, nullptr);
  if (!expect(pp, ';', orig)) return nullptr;
  // A member at position 0 with size 0 takes up no room and is marked to be ignored, whatever
  // visibility was given.
  if (bitpos == 0 && bitsize == 0) visibility = DEBUG_VISIBILITY_IGNORE;
  return debug_make_field(m, name, type, bitpos, bitsize, visibility);
}

// Stops without consuming anything at the ';' that ends the members, or at the name of the first
// method. parse_methods depends on finding that name intact.
bool parse_fields(debug_model* m, stab_reader* r, const char** pp, std::vector<debug_field*>* out,
                  bool* staticsp, int depth) {
  while (**pp != ';' && **pp != '\0') {
    const char* p = *pp;
    // A marker followed by '_' is the start of an ordinary field name, not of an abbreviation.
    if ((*p == '$' || *p == '.') && p[1] != '_') {
      debug_field* f = parse_cpp_abbrev(m, r, pp, depth);
      if (f == nullptr) return false;
      out->push_back(f);
      continue;
    }
    const char* colon = std::strchr(p, ':');
    if (colon == nullptr) {
      stab_complain_bad(p);
      return false;
    }
    // A double colon after the name means a method group. The cursor has not moved past the name
    // yet.
    if (colon[1] == ':') return true;  // methods follow
    debug_field* f = parse_field(m, r, pp, colon, staticsp, depth);
    if (f == nullptr) return false;
    out->push_back(f);
  }
  return true;
}

// Each round of the outer loop reads one method name and its overloads. A group looks like
// "f::T:args;2A.;", where T is the type, 2 means public, A means neither const nor volatile, '.'
// is an ordinary method, and the last ';' closes the group.
bool parse_methods(debug_model* m, stab_reader* r, const char** pp, const char* tagname,
                   const int typenums[2], std::vector<debug_method*>* out, int depth) {
  const char* orig = *pp;
  while (**pp != ';' && **pp != '\0') {
    const char* colon = std::strstr(*pp, "::");
    // With no further "::", what remains is left for parse_vtable.
    if (colon == nullptr) return true;
    const char* name;
    // Here the real name follows the colons and runs to a '.', so "op$::=." gives the name "=".
    if (colon - *pp == 3 && std::strncmp(*pp, "op$", 3) == 0) {
      const char* dot = std::strchr(colon + 2, '.');
      if (dot == nullptr) {
        stab_complain_bad(orig);
        return false;
      }
      name = stab_savestring(m, colon + 2, dot - (colon + 2));
      *pp = dot + 1;
    } else {
      name = stab_savestring(m, *pp, colon - *pp);
      *pp = colon + 2;
    }
    std::vector<debug_method_variant*> variants;
    // Holds a type that was read one variant too early; see the '*' case below.
    debug_type* look_ahead = nullptr;
    do {
      // The cursor is already past a type carried over from the previous variant, so it must be
      // used and not parsed again.
      debug_type* type = look_ahead;
      look_ahead = nullptr;
      if (type == nullptr) {
        type = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
        if (type == nullptr) return false;
      }
      if (!expect(pp, ':', orig)) return false;
      const char* end = std::strchr(*pp, ';');
      if (end == nullptr) {
        stab_complain_bad(orig);
        return false;
      }
      const char* argtypes = *pp;
      size_t arglen = end - *pp;
      // A method type without an argument array is a stub. An empty array is different: it means a
      // method known to take no arguments.
      bool stub = type->kind == DEBUG_KIND_METHOD && type->u.kmethod->arg_types == nullptr;
      *pp = end + 1;
      debug_visibility visibility;
      switch (**pp) {
        case '0': visibility = DEBUG_VISIBILITY_PRIVATE; break;
        case '1': visibility = DEBUG_VISIBILITY_PROTECTED; break;
        default: visibility = DEBUG_VISIBILITY_PUBLIC; break;
      }
      if (**pp) ++*pp;
      bool constp = false, volatilep = false;
      switch (**pp) {
        case 'A': ++*pp; break;
        case 'B': constp = true; ++*pp; break;
        case 'C': volatilep = true; ++*pp; break;
        case 'D': constp = volatilep = true; ++*pp; break;
        // No letter was given. Both flags stay false and the character is kept for the next
        // switch, which needs it.
        case '*': case '?': case '.': break;
        default: stab_warn("const/volatile indicator missing", *pp); break;
      }
      debug_addr voffset = 0;
      debug_type* context = nullptr;
      bool static_variant = false;
      switch (**pp) {
        case '*': {
          ++*pp;
          // Only the low 31 bits are kept, so an offset written as 0x80000004 becomes 4.
          voffset = static_cast<debug_addr>(stab_parse_number(pp, nullptr)) & 0x7fffffff;
          if (!expect(pp, ';', orig)) return false;
          // A virtual method may end here without a context type.
          if (**pp == ';' || **pp == '\0') break;
          debug_type* t = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
          if (t == nullptr) return false;
          // What follows the offset is ambiguous until the type has been read. If ':' comes next,
          // it was the type of the next variant; otherwise it is this variant's context and must
          // be closed by ';'.
          if (**pp == ':') {
            look_ahead = t;
          } else {
            context = t;
            if (!expect(pp, ';', orig)) return false;
          }
          break;
        }
        case '?':
          ++*pp;
          static_variant = true;
          // If the text starts with the method's name, it is taken as the full physical name. For
          // a static method "f", "f__1Ai" is kept, while "i" holds arguments only and goes through
          // the stub path.
          if (std::strncmp(argtypes, name, std::strlen(name)) != 0) stub = true;
          break;
        case '.':
          ++*pp;
          break;
        default:
          stab_warn("member function type missing", *pp);
          break;
      }
      // The text is cut at its ';' into a string of its own, because stab_parse_argtypes reads up
      // to the terminating null.
      const char* physname = stab_savestring(m, argtypes, arglen);
      if (stub) {
        // The arguments are known only through the mangled name.
        debug_type* ret = debug_get_return_type(m, type);
        // Rebuilding a method type needs a return type, so a type that has none cannot be
        // completed.
        if (ret == nullptr) {
          stab_complain_bad(orig);
          return false;
        }
        // `physname` goes in as the argument text and comes back as the full name used for the
        // variant below.
        type = stab_parse_argtypes(m, r, stab_find_type(m, r, typenums), name, tagname, ret,
                                   physname, constp, volatilep, &physname);
        if (type == nullptr) return false;
      }
      variants.push_back(static_variant
                             ? debug_make_static_method_variant(m, physname, type, visibility,
                                                                constp, volatilep)
                             : debug_make_method_variant(m, physname, type, visibility, constp,
                                                         volatilep, voffset, context));
    } while (look_ahead != nullptr || (**pp != ';' && **pp != '\0'));
    // Closes this group. A second ';' ends the outer loop and is left for parse_vtable.
    if (**pp == ';') ++*pp;
    out->push_back(debug_make_method(m, name, to_array(m, variants)));
  }
  return true;
}

// The part after the members: '~', an optional '+', '-' or '=', and "%N;" naming the type
// that holds the virtual-table pointer.
bool parse_vtable(debug_model* m, stab_reader* r, const char** pp, const int typenums[2],
                  debug_type** vptrbase, bool* ownvptr, int depth) {
  const char* orig = *pp;
  // Takes the ';' that ended the members, which the field and method parsers leave in place.
  if (**pp == ';') ++*pp;
  if (**pp != '~') return true;
  ++*pp;
  if (**pp == '=' || **pp == '+' || **pp == '-') ++*pp;
  // A '~' without '%' names no holder of the virtual-table pointer, and the class is accepted as
  // it is.
  if (**pp != '%') return true;
  ++*pp;
  // Remembered so that the type can be read again from its number. For a class numbered (0,20),
  // "%(0,20);" means it holds its own pointer, while "%(0,7);" rewinds to here and parses type
  // (0,7) as the holder.
  const char* at = *pp;
  int vtypenums[2];
  if (!stab_parse_type_number(pp, vtypenums)) return false;
  if (vtypenums[0] == typenums[0] && vtypenums[1] == typenums[1]) {
    *ownvptr = true;
  } else {
    *pp = at;
    *vptrbase = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
    if (*vptrbase == nullptr) return false;
  }
  // Anything between the type and the next ';' is skipped.
  const char* semi = std::strchr(*pp, ';');
  if (semi == nullptr) {
    stab_complain_bad(orig);
    return false;
  }
  *pp = semi + 1;
  return true;
}

}  // namespace

// `typenums` is the number of the type being defined. It lets methods find their own class and
// lets the virtual-table part recognise a reference to it. `tagname` may be null, which changes
// how physical names are built.
debug_type* stab_parse_class_members(debug_model* m, stab_reader* r, const char* tagname,
                                     const char** pp,
                                     bool structp, const int typenums[2], int depth) {
  debug_addr size = static_cast<debug_addr>(stab_parse_number(pp, nullptr));
  std::vector<debug_baseclass*> bases;
  std::vector<debug_field*> fields;
  std::vector<debug_method*> methods;
  bool statics = false, ownvptr = false;
  debug_type* vptrbase = nullptr;
  // The || chain stops at the first part that fails, so no later part reads from a misplaced
  // cursor.
  if (!parse_baseclasses(m, r, pp, &bases, depth) ||
      !parse_fields(m, r, pp, &fields, &statics, depth) ||
      !parse_methods(m, r, pp, tagname, typenums, &methods, depth) ||
      !parse_vtable(m, r, pp, typenums, &vptrbase, &ownvptr, depth))
    return nullptr;
  // A body with fields alone becomes a plain struct or union. A static member, a base, a method or
  // a virtual-table holder makes it a class type; a "$v" field by itself does not. Absent bases
  // and methods are passed as null, not as empty arrays.
  if (!statics && bases.empty() && methods.empty() && vptrbase == nullptr && !ownvptr)
    return debug_make_struct_type(m, structp, size, to_array(m, fields));
  return debug_make_class_type(m, structp, size, to_array(m, fields),
                               bases.empty() ? nullptr : to_array(m, bases),
                               methods.empty() ? nullptr : to_array(m, methods), vptrbase, ownvptr);
}
