// The C++ information of an IEEE-695 stream: miscellaneous records (ATN62, type 80) that
// carry their names in ATN65 records and their numbers in ASN records. A class record
// turns a struct read before into a class with bases, members and methods; a reference
// record and a default-argument record turn pointers into references through the slots
// the reader kept for them.
#include <cstring>
#include <vector>

#include "vennik/debug/ieee_read.h"

namespace ieee {

namespace {

// Reads the ASN and ATN65 records that make up one miscellaneous record and keeps count of how
// many remain. The parsers go through it rather than calling expect_asn or expect_atn65 directly,
// because their loops end by this count.
struct cxx_reader {
  reader& r;
  cursor* pp;
  // Signed, so that a group which takes more records than were announced leaves it below zero,
  // where the loops testing count > 0 still stop.
  long count;  // records of the miscellaneous record not read yet

  bool asn(uint32_t* v) {
    --count;
    return expect_asn(r, pp, v);
  }
  bool atn65(const char** name, size_t* len) {
    --count;
    return expect_atn65(r, pp, name, len);
  }
};

// The first tag in the list with this name wins. Names from the stream have a length and no
// terminator, hence the comparison by length.
reader_tag* find_tag(reader& r, const char* name, size_t len) {
  for (reader_tag* t = r.tags; t; t = t->next)
    if (same_name(t->name, std::strlen(t->name), name, len)) return t;
  return nullptr;
}

// The struct field of that name: its index, or -1.
long find_field(debug_field** fields, const char* name, size_t len) {
  if (fields == nullptr) return -1;
  // Fields without a name are passed over but still count, so the index fits the whole array.
  for (long i = 0; fields[i]; ++i)
    if (fields[i]->name != nullptr && same_name(fields[i]->name, std::strlen(fields[i]->name), name, len))
      return i;
  return -1;
}

// The struct field a class record names: its index, or -1 after a message.
long container_field(reader& r, cursor at, debug_field** fields, const char* name, size_t len,
                     const char* missing) {
  if (fields == nullptr || fields[0] == nullptr) {
    error(r, at, "C++ object has no fields");
    return -1;
  }
  long i = find_field(fields, name, len);
  if (i < 0) error(r, at, missing);
  return i;
}

size_t count_fields(debug_field** fields) {
  size_t n = 0;
  while (fields != nullptr && fields[n]) ++n;
  return n;
}

// The low two bits of the flags hold the visibility and the other bits are ignored: 0x22 gives 2,
// protected, while 3 is an error that leaves *vis unset.
bool visibility(reader& r, cursor at, uint32_t flags, debug_visibility* vis) {
  switch (flags & 3) {
    case 0: *vis = DEBUG_VISIBILITY_PUBLIC; return true;
    case 1: *vis = DEBUG_VISIBILITY_PRIVATE; return true;
    case 2: *vis = DEBUG_VISIBILITY_PROTECTED; return true;
    default:
      error(r, at, "unknown C++ visibility");
      return false;
  }
}

// A variable of the current unit by name, newest slot first.
reader_var* find_var(std::vector<reader_var>& vars, const char* name, size_t len) {
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
  // without wrapping. The pointer returned is into the vector and does not outlast its growth.
  for (size_t i = vars.size(); i-- > 0;)
    if (vars[i].name != nullptr && same_name(vars[i].name, vars[i].namlen, name, len))
      return &vars[i];
  return nullptr;
}

template <typename T>
T** null_terminated(reader& r, const std::vector<T*>& items) {
  // An empty list becomes a null pointer, not an array holding just a terminator.
  if (items.empty()) return nullptr;
  // The extra element is the terminator. Nothing below writes it, so the array must come from the
  // arena zeroed.
  T** list = r.m->arena.array<T*>(items.size() + 1);
  for (size_t i = 0; i < items.size(); ++i) list[i] = items[i];
  return list;
}

// The variants that share one method name, gathered while the class record is read. The name still
// points into the stream and is copied when the method is made.
struct method_entry {
  const char* name;
  size_t len;
  std::vector<debug_method_variant*> variants;
};

// Works in two stages: the loop collects bases, members and method variants from the specs, then
// the class is built and put in the slot that held the struct. An error on the way leaves that
// slot as it was.
bool parse_class(cxx_reader& c) {
  reader& r = c.r;
  debug_model* m = r.m;
  cursor start = *c.pp;
  uint32_t kind;
  const char* cname;
  size_t clen;
  if (!c.asn(&kind) || !c.atn65(&cname, &clen)) return false;
  reader_tag* tag = find_tag(r, cname, clen);
  if (tag == nullptr) {
    error(r, start, "undefined C++ object");
    return false;
  }
  // The class record gives no bit positions; it names fields of the struct read earlier, and
  // positions, sizes and types are taken from there.
  debug_field** structfields = tag->fields;
  std::vector<debug_field*> fields;
  std::vector<debug_baseclass*> bases;
  std::vector<method_entry> methods;
  debug_type* vptrbase = nullptr;
  bool ownvptr = false;
  while (c.count > 0) {
    cursor at = *c.pp;
    uint32_t spec, flags;
    if (!c.asn(&spec)) return false;
    switch (spec) {
      case 'b': {
        const char* bname;
        const char* fname;
        size_t blen, flen;
        uint32_t inl;
        if (!c.asn(&flags) || !c.atn65(&bname, &blen) || !c.asn(&inl) || !c.atn65(&fname, &flen))
          return false;
        // Tested after the whole group has been read, so that the cursor stands at the next spec
        // when this one is dropped.
        if (flags & 0x10) break;
        // Exactly one of the two must be given. An empty field name with inl 1 passes, as does a
        // field name with inl 0; both together or neither is an error.
        if ((flen == 0) == (inl == 0)) {
          error(r, at, "unsupported C++ object type");
          return false;
        }
        debug_type* base = debug_find_tagged_type(m, copy_name(r, bname, blen), DEBUG_KIND_ILLEGAL);
        if (base == nullptr) {
          error(r, at, "C++ base class not defined");
          return false;
        }
        // Stays 0 for a base that comes without a field name.
        debug_saddr bitpos = 0;
        if (flen != 0) {
          long i = container_field(r, at, structfields, fname, flen,
                                   "C++ base class not found in container");
          if (i < 0) return false;
          bitpos = structfields[i]->bitpos;
        }
        // Bit 1 makes the base private and bit 2 makes it virtual; unlike members, a base is never
        // protected here.
        bases.push_back(debug_make_baseclass(
            m, base, bitpos, (flags & 2) != 0,
            (flags & 1) ? DEBUG_VISIBILITY_PRIVATE : DEBUG_VISIBILITY_PUBLIC));
        break;
      }
      case 'd': {
        const char* mname;
        const char* fname;
        size_t mlen, flen;
        if (!c.asn(&flags) || !c.atn65(&mname, &mlen) || !c.atn65(&fname, &flen)) return false;
        debug_visibility vis;
        if (!visibility(r, at, flags, &vis)) return false;
        // For a static member the second name is that of a variable, not of a struct field. If the
        // unit has no such variable, or it has no type yet, builtin type 1 stands in.
        if (flags & 4) {
          reader_var* v = find_var(r.vars, fname, flen);
          debug_type* t = v != nullptr && v->type != nullptr ? v->type : builtin_type(r, at, 1);
          if (t == nullptr) return false;
          fields.push_back(debug_make_static_member(m, copy_name(r, mname, mlen), t,
                                                    copy_name(r, fname, flen), vis));
          break;
        }
        long i = container_field(r, at, structfields, fname, flen,
                                 "C++ data member not found in container");
        if (i < 0) return false;
        debug_field* f = structfields[i];
        debug_type* t = f->type;
        // A pointer member gets its type through a slot, because a reference record that comes
        // later may have to turn it into a reference after the class has been built.
        if (debug_get_type_kind(m, t) == DEBUG_KIND_POINTER) {
          if (tag->field_slots == nullptr)
            tag->field_slots = m->arena.array<debug_type*>(count_fields(structfields));
          // The slot has the index of the struct field, not of the class member, since
          // parse_reference finds it by searching tag->fields. Slots of members that are not
          // pointers stay empty.
          tag->field_slots[i] = t;
          t = debug_make_indirect_type(m, &tag->field_slots[i], nullptr);
        }
        if (f->bitpos == -1 || f->bitsize == -1) {
          error(r, at, "bad C++ field bit pos or size");
          return false;
        }
        fields.push_back(debug_make_field(m, copy_name(r, mname, mlen), t, f->bitpos, f->bitsize, vis));
        break;
      }
      case 'm':
      case 'v': {
        const char* mname;
        const char* pname;
        size_t mlen, plen;
        uint32_t voffset = 0, control;
        if (!c.asn(&flags) || !c.atn65(&mname, &mlen) || !c.atn65(&pname, &plen)) return false;
        // A virtual method has one number more, its voffset, placed before the control number.
        if (spec == 'v' && !c.asn(&voffset)) return false;
        if (!c.asn(&control)) return false;
        if (flags & 0x10) break;
        debug_visibility vis;
        if (!visibility(r, at, flags, &vis)) return false;
        debug_type* type;
        // The variable named by pname supplies the return type and the parameters, and the tag's
        // type becomes the domain. Without such a variable the method gets a plain function type
        // that returns builtin type 1 and has no parameter list.
        if (reader_var* v = find_var(r.vars, pname, plen)) {
          if (debug_get_type_kind(m, v->type) != DEBUG_KIND_FUNCTION) {
            error(r, at, "bad type for C++ method function");
            return false;
          }
          bool varargs = false;
          debug_type* rtype = debug_get_return_type(m, v->type);
          debug_type** args = debug_get_parameter_types(m, v->type, &varargs);
          if (rtype == nullptr || args == nullptr) {
            error(r, at, "no type information for C++ method function");
            return false;
          }
          type = debug_make_method_type(m, rtype, tag->type, args, varargs);
        } else {
          debug_type* v1 = builtin_type(r, at, 1);
          if (v1 == nullptr) return false;
          type = debug_make_function_type(m, v1, nullptr, false);
        }
        bool constp = (flags & 0x20) != 0, volatilep = (flags & 0x40) != 0;
        debug_method_variant* var;
        // A static method has no table offset and no context, so 'v' together with this flag is a
        // contradiction and is refused.
        if (flags & 4) {
          if (spec == 'v') {
            error(r, at, "C++ static virtual method");
            return false;
          }
          var = debug_make_static_method_variant(m, copy_name(r, pname, plen), type, vis, constp,
                                                 volatilep);
        } else {
          // The context is what marks the variant as virtual: the class itself for 'v', null for
          // 'm'.
          var = debug_make_method_variant(m, copy_name(r, pname, plen), type, vis, constp,
                                          volatilep, voffset, spec == 'v' ? tag->type : nullptr);
        }
        // Variants with one name go into one entry, so f(int) and f(char) become a single method
        // with two variants. Methods keep the order in which their names first appear.
        method_entry* e = nullptr;
        for (method_entry& me : methods)
          if (same_name(me.name, me.len, mname, mlen)) e = &me;
        if (e == nullptr) {
          methods.push_back({mname, mlen, {}});
          // Taken after push_back, which may move the entries; the pointer is not kept beyond this
          // spec.
          e = &methods.back();
        }
        e->variants.push_back(var);
        break;
      }
      // Read just to move past it; nothing goes into the class. Flag 4 announces a name and a
      // number, flag 8 a name alone, and 4 wins if both are set.
      case 'o': {
        const char* s;
        size_t len;
        uint32_t v;
        if (!c.asn(&flags)) return false;
        if (flags & 4) {
          if (!c.atn65(&s, &len) || !c.asn(&v)) return false;
        } else if (flags & 8) {
          if (!c.atn65(&s, &len)) return false;
        } else {
          error(r, at, "unrecognized C++ object overhead spec");
          return false;
        }
        break;
      }
      case 'z': {
        const char* vname;
        const char* hname;
        size_t vlen, hlen;
        uint32_t size, control;
        if (!c.atn65(&vname, &vlen) || !c.asn(&size) || !c.atn65(&hname, &hlen) ||
            !c.asn(&control))
          return false;
        // An empty second name means that the class has its own virtual table pointer; otherwise
        // the name is that of the class which supplies it.
        if (hlen == 0) {
          ownvptr = true;
        } else {
          vptrbase = debug_find_tagged_type(m, copy_name(r, hname, hlen), DEBUG_KIND_ILLEGAL);
          if (vptrbase == nullptr) {
            error(r, at, "undefined C++ vtable");
            return false;
          }
        }
        break;
      }
      default:
        error(r, at, "unrecognized C++ object spec");
        return false;
    }
  }
  // Methods are made after the loop, because a later spec may still add a variant to an earlier
  // name.
  std::vector<debug_method*> made;
  for (method_entry& e : methods)
    made.push_back(debug_make_method(m, copy_name(r, e.name, e.len), null_terminated(r, e.variants)));
  // The size is read from the struct that the slot still holds. Once the slot is overwritten,
  // types that go through it see the class instead.
  debug_type* cls = debug_make_class_type(
      m, kind != 'u', debug_get_type_size(m, *tag->slot), null_terminated(r, fields),
      null_terminated(r, bases), null_terminated(r, made), vptrbase, ownvptr);
  if (cls == nullptr) return false;
  *tag->slot = cls;
  return true;
}

// Turns the pointer a slot holds into a reference to what it points at.
bool make_reference(reader& r, cursor at, debug_type** slot, const char* message) {
  // A slot can be converted once: a second record for it finds a reference, not a pointer, and
  // fails.
  if (debug_get_type_kind(r.m, *slot) != DEBUG_KIND_POINTER) {
    error(r, at, message);
    return false;
  }
  debug_type* t = debug_make_reference_type(r.m, debug_get_target_type(r.m, *slot));
  if (t == nullptr) return false;
  *slot = t;
  return true;
}

// The default values are read and dropped. What takes effect is the list of parameter numbers
// after them, each of which turns a pointer parameter of the enclosing function into a reference.
bool parse_defaults(cxx_reader& c) {
  reader& r = c.r;
  cursor start = *c.pp;
  // The function must be the innermost open block. An fnindex of -1 means that the block named a
  // builtin type, which has no parameters to change.
  const block_entry* fn = r.nblocks > 0 ? &r.blocks[r.nblocks - 1] : nullptr;
  // A unit begun inside the function has emptied the type table.
  if (fn == nullptr || (fn->kind != 4 && fn->kind != 6) || fn->fnindex < 0 ||
      static_cast<size_t>(fn->fnindex) >= r.types.size()) {
    error(r, start, "C++ default values not in a function");
    return false;
  }
  const char* name;
  size_t len;
  uint32_t ndefaults;
  if (!c.atn65(&name, &len) || !c.asn(&ndefaults)) return false;
  for (uint32_t i = 0; i < ndefaults; ++i) {
    cursor at = *c.pp;
    uint32_t kind, v;
    if (!c.asn(&kind)) return false;
    // The kind tells how many records follow it: none for 0 and 4, a number for 1 and 2, a name
    // for 3 and 7.
    switch (kind) {
      case 0:
      case 4:
        break;
      case 1:
      case 2:
        if (!c.asn(&v)) return false;
        break;
      case 3:
      case 7:
        if (!c.atn65(&name, &len)) return false;
        break;
      default:
        error(r, at, "unrecognized C++ default type");
        return false;
    }
  }
  while (c.count > 0) {
    cursor at = *c.pp;
    uint32_t param;
    if (!c.asn(&param)) return false;
    const reader_type& t = r.types[static_cast<size_t>(fn->fnindex)];
    // Parameters count from 1, so parameter 1 is arg_slots[0]. Zero is refused first because param
    // - 1 would wrap.
    if (param == 0 || t.arg_slots == nullptr || param > t.arg_count ||
        t.arg_slots[param - 1] == nullptr) {
      error(r, at, "reference parameter is not a pointer");
      return false;
    }
    if (!make_reference(r, at, &t.arg_slots[param - 1], "reference parameter is not a pointer"))
      return false;
  }
  return true;
}

// A function fits both 0 and 1, since its kind does not tell global from static. Class members, 3,
// are looked up through their tag and never get here.
bool kind_fits(uint32_t refkind, var_kind k) {
  switch (refkind) {
    case 0: return k == VAR_GLOBAL || k == VAR_EXTERNAL || k == VAR_FUNCTION;
    case 1: return k == VAR_STATIC || k == VAR_FUNCTION;
    case 2: return k == VAR_LOCAL;
    default: return false;
  }
}

bool parse_reference(cxx_reader& c) {
  reader& r = c.r;
  cursor start = *c.pp;
  uint32_t refkind;
  const char* cname = nullptr;
  const char* name;
  size_t clen = 0, len;
  if (!c.asn(&refkind)) return false;
  if (refkind == 3 && !c.atn65(&cname, &clen)) return false;
  if (!c.atn65(&name, &len)) return false;
  debug_type** target = nullptr;
  if (refkind == 3) {
    reader_tag* tag = find_tag(r, cname, clen);
    // Without field_slots the class record met no pointer member, so the search ends in "C++
    // reference not found".
    if (tag != nullptr && tag->field_slots != nullptr) {
      debug_field** fields = tag->fields;
      if (fields == nullptr || fields[0] == nullptr) {
        error(r, start, "C++ reference in class with no fields");
        return false;
      }
      long i = find_field(fields, name, len);
      if (i >= 0) target = &tag->field_slots[i];
    }
  } else {
    // The current unit is searched first, then the variables kept from the global unit.
    for (std::vector<reader_var>* vars : {&r.vars, &r.saved_vars}) {
      if (vars == &r.saved_vars && !r.have_saved) break;
      for (size_t i = vars->size(); target == nullptr && i-- > 0;) {
        reader_var& v = (*vars)[i];
        // A variable without a slot was not given a pointer type by its attribute record, so there
        // is nothing to convert. The search goes on to older variables of the same name.
        if (v.slot == nullptr || v.name == nullptr || !same_name(v.name, v.namlen, name, len))
          continue;
        // Checked inside the search, so an unknown kind gets this message when the name is found
        // and "not found" when it is not.
        if (refkind > 3) {
          error(r, start, "unrecognized C++ reference type");
          return false;
        }
        if (kind_fits(refkind, v.kind)) target = v.slot;
      }
      if (target != nullptr) break;
    }
  }
  // The second test catches a class field that exists but is not a pointer, whose slot was left
  // empty.
  if (target == nullptr || *target == nullptr) {
    error(r, start, "C++ reference not found");
    return false;
  }
  return make_reference(r, start, target, "C++ reference is not pointer");
}

}  // namespace

// The count includes the code record itself. A 'T' record with one data member has count 7: the
// code, the kind and the class name, then the spec, flags and two names of the member.
bool parse_cxx_record(reader& r, cursor* pp, long count) {
  cxx_reader c{r, pp, count};
  cursor start = *pp;
  uint32_t code;
  if (!c.asn(&code)) return false;
  switch (code) {
    case 'B':
      return parse_defaults(c);
    case 'M': {
      uint32_t flags;
      if (!c.asn(&flags)) return false;
      // The name is optional, so the next byte is looked at without being taken: 0xf1 starts an
      // ATN65 record.
      if (*pp + 1 < r.end && **pp == 0xf1) {
        const char* s;
        size_t len;
        if (!c.atn65(&s, &len)) return false;
      }
      return true;
    }
    case 'z': {
      const char* s;
      size_t len;
      uint32_t v;
      return c.atn65(&s, &len) && c.atn65(&s, &len) && c.atn65(&s, &len) && c.asn(&v);
    }
    case 'R':
      return parse_reference(c);
    case 'T':
      return parse_class(c);
    default:
      error(r, start, "unrecognized C++ misc record");
      return false;
  }
}

}  // namespace ieee
