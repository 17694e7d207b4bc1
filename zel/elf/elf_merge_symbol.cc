// The ELF merge rules of symbol addition: how a global symbol of an input meets what the
// link hash table holds under its name (thread-local clashes, visibility against shared
// objects, a shared definition against a regular one or a common, the sizes of shared
// variables that may have been commons, a weak definition after another one).
#include "zel/elf/elf_link_add.h"

zel* elf_link_owner_of(const elf_link_hash_entry* h) {
  switch (h->root.type) {
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
      return h->root.u.def.section ? h->root.u.def.section->owner : nullptr;
    case zel_link_entry_common:
      return h->root.u.c.common_info && h->root.u.c.common_info->section
                 ? h->root.u.c.common_info->section->owner
                 : nullptr;
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined: return h->root.u.undef.file;
    default: return nullptr;
  }
}

bool elf_is_definition_kind(zel_link_entry_type t) {
  return t == zel_link_entry_defined || t == zel_link_entry_weak_defined;
}

namespace {

const char* symbol_name(const elf_link_hash_entry* h) { return h->root.root.string; }

bool is_function_type(unsigned type) { return type == STT_FUNC || type == STT_REZ_IFUNC; }

// A shared object's uninitialised variable (allocated, not loaded, of some size, not a
// function) may have been a common symbol when the object was linked.
bool shared_pseudo_common(zel_section* sec, zel_vma size, unsigned type) {
  return sec && (sec->flags & SEC_ALLOC) && !(sec->flags & SEC_LOAD) && size > 0 &&
         !is_function_type(type);
}

// Whether an entry is on the undefined list: it has a successor there or is its tail.
bool on_undefined_list(zel_link_info* info, const elf_link_hash_entry* h) {
  return h->root.next_undefined || info->hash->undefined_tail == &h->root;
}

// An entry that a regular symbol takes over from a shared object's definition: it
// becomes undefined, referred to by the shared object, and carries no version of it.
void take_from_shared(elf_link_hash_entry* h, zel* old) {
  h->root.type = zel_link_entry_undefined;
  h->root.u.undef.file = old;
  h->root.u.undef.weak_file = nullptr;
  h->version = nullptr;
}

// Reports a thread-local symbol meeting one that is not; always false.
bool tls_mismatch(zel* file, elf_link_hash_entry* r, const elf_symbol_input* in, unsigned newtype,
                  zel* old, bool newdef, bool olddef) {
  bool tnew = newtype == STT_TLS;
  zel* tfile = tnew ? file : old;
  zel* nfile = tnew ? old : file;
  zel_section* newsec = in->sec;
  zel_section* oldsec = olddef ? r->root.u.def.section : nullptr;
  bool tdef = tnew ? newdef : olddef;
  bool ndef = tnew ? olddef : newdef;
  zel_section* tsec = tnew ? newsec : oldsec;
  zel_section* nsec = tnew ? oldsec : newsec;
  const char* name = symbol_name(r);
  if (tdef && ndef)
    _zel_error_handler("%s: TLS definition in %B section %A mismatches non-TLS definition in %B section %A",
                       tfile, tsec, nfile, nsec, name);
  else if (tdef)
    _zel_error_handler("%s: TLS definition in %B section %A mismatches non-TLS reference in %B",
                       tfile, tsec, nfile, name);
  else if (ndef)
    _zel_error_handler("%s: TLS reference in %B mismatches non-TLS definition in %B section %A",
                       tfile, nfile, nsec, name);
  else
    _zel_error_handler("%s: TLS reference in %B mismatches non-TLS reference in %B", tfile,
                       nfile, name);
  zel_set_error(zel_error_bad_value);
  return false;
}

}  // namespace

// The ELF merge rules that the generic state machine does not know, in their fixed
// order: thread-local clashes, visibility against shared objects, a definition in a
// shared object against one in a regular file (and the sizes of variables that may
// have been commons), and a weak definition after another definition. `in` may come back
// changed: an overridden shared definition is a mere reference, a shared variable met by
// a common is a common itself. False on an error.
bool elf_merge_symbol(zel_link_info* info, zel* file, elf_link_hash_entry* h, elf_symbol_input* in,
                      const elf_sym& isym, unsigned* old_alignment, elf_merge_result* res) {
  *res = {};
  bool newdyn = (file->flags & DYNAMIC) != 0;
  elf_link_hash_entry* r = elf_real_entry(h);
  if (r->root.type == zel_link_entry_new) return true;
  zel* old = elf_link_owner_of(r);
  // A symbol never merges with itself; a shared object still meets what the link
  // defined for it.
  if (old == file && !(newdyn && r->def_in_object)) return true;
  bool olddyn = old && (old->flags & DYNAMIC) != 0;
  bool newdef = in->definition;
  bool olddef = elf_is_definition_kind(r->root.type);
  bool newweak = ELF_ST_BIND(isym.st_info) == STB_WEAK;
  bool oldweak = r->root.type == zel_link_entry_weak_defined ||
                 r->root.type == zel_link_entry_weak_undefined;
  bool h_common = r->root.type == zel_link_entry_common;
  unsigned newtype = ELF_ST_TYPE(isym.st_info);
  if ((newtype == STT_TLS) != (r->type == STT_TLS) && old)
    return tls_mismatch(file, r, in, newtype, old, newdef, olddef);
  bool s_defined = !zel_is_und_section(in->sec);
  if (newdyn && !r->shared_def_seen) {
    if (s_defined) r->shared_def_seen = 1;
    else if (!r->ref_from_shared && newweak) r->weak_in_shared = 1;
    else if (r->ref_from_shared && !newweak) r->weak_in_shared = 0;
  }
  // Visibility: a shared object cannot define what the program keeps to itself, and a
  // regular symbol of non-default visibility removes a shared definition.
  unsigned oldvis = elf_visibility(r), newvis = isym.st_other & 3;
  if (newdyn && oldvis != STV_DEFAULT && s_defined) {
    res->skip = true;
    r->ref_from_shared = 1;
    if (oldvis == STV_PROTECTED) return zel_elf_link_record_dynamic_symbol(info, r);
    return true;
  }
  if (!newdyn && newvis != STV_DEFAULT && r->def_in_shared) {
    // Still wanted by an undefined reference, it stays one, now this file's.
    bool undefined = on_undefined_list(info, r) && !s_defined;
    r->root.type = undefined ? zel_link_entry_undefined : zel_link_entry_new;
    r->root.u.undef.file = undefined ? file : nullptr;
    r->root.u.undef.weak_file = nullptr;
    r->def_in_shared = 0;
    r->ref_from_shared = 1;
    r->shared_def_seen = 1;
    r->size = 0;
    r->type = 0;
    r->version = nullptr;
    return true;
  }
  if (newdef && !newdyn && olddyn) newweak = false;  // a regular weak beats a shared one
  if (olddef && newdyn) oldweak = false;
  res->type_change_ok = (is_function_type(newtype) && is_function_type(r->type)) || oldweak ||
                        newweak || (newdef && r->root.type == zel_link_entry_undefined);
  res->size_change_ok = res->type_change_ok || r->root.type == zel_link_entry_undefined;
  bool newdyncommon = newdyn && newdef && !newweak &&
                      shared_pseudo_common(in->sec, isym.st_size, newtype);
  bool olddyncommon = olddyn && r->root.type == zel_link_entry_defined && r->def_in_shared &&
                      shared_pseudo_common(r->root.u.def.section, r->size, r->type);
  auto multiple_common = [&](zel* old_file, zel_vma old_size, zel_vma new_size) {
    return !info->callbacks || !info->callbacks->multiple_common ||
           info->callbacks->multiple_common(info, symbol_name(r), old_file, zel_link_entry_common,
                                            old_size, file, zel_link_entry_common, new_size);
  };
  // Two shared variables that may both have been commons: a copy takes the larger size.
  if (olddyncommon && newdyncommon && isym.st_size != r->size) {
    if (!multiple_common(old, r->size, isym.st_size)) return false;
    if (isym.st_size > r->size) r->size = isym.st_size;
    res->size_change_ok = true;
  }
  // An existing definition wins over a shared one, and so does a common over a shared
  // weak definition or function: the shared symbol counts as a reference.
  if (newdyn && newdef &&
      (olddef || (h_common && (newweak || is_function_type(newtype))))) {
    res->override = true;
    newdef = newdyncommon = false;
    in->sec = &zel_und_section;
    in->value = 0;
    in->flags &= SYM_WEAK;
    res->size_change_ok = true;
    if (h_common) res->type_change_ok = true;
  }
  // A regular common meets a shared variable that may have been one: the shared one
  // joins the common, which takes the larger size.
  if (newdyncommon && h_common) {
    res->override = true;
    newdef = newdyncommon = false;
    in->value = isym.st_size;
    in->sec = &zel_com_section;
    in->flags = 0;
    in->common = true;
    res->size_change_ok = true;
  }
  if (newdef && olddef && newweak) {
    res->skip = true;
    return true;
  }
  // A regular definition takes the entry over from the shared one; a common does so
  // from a shared weak definition or function.
  if (!newdyn && (newdef || (in->common && (oldweak || is_function_type(r->type)))) && olddyn &&
      olddef && r->def_in_shared) {
    take_from_shared(r, old);
    res->size_change_ok = true;
    olddef = olddyncommon = false;
    if (in->common) res->type_change_ok = true;
  }
  // A regular common meets a shared variable that may have been one: the common takes
  // the larger size and the variable's alignment.
  if (!newdyn && in->common && olddyncommon) {
    if (!multiple_common(old, r->size, in->value)) return false;
    if (r->size > in->value) in->value = r->size;
    *old_alignment = r->root.u.def.section->alignment_power;
    take_from_shared(r, old);
    res->size_change_ok = res->type_change_ok = true;
  }
  if (res->override) in->definition = false;
  return true;
}
