// The partial pass: one partial symtab per compilation unit with the names a lookup can
// start from, kept from a cheap walk over the unit's entries, and include psymtabs for
// the other files its line program names.
#include <cstring>
#include <memory>
#include <string>

#include "dorv/cplus/cp_namespace.h"
#include "dorv/dwarf/dwarf2read.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/symtab/buildsym.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// Scans the debug info unit by unit and records names and address ranges without building full
// symbols. For each unit, load_partial_dies links the interesting entries into a tree, and
// scan_partial_symbols then walks that tree, completes names and appends to the objfile's shared
// global and static lists. References between entries go through find_partial_die, which can load
// another unit, or reload one in full, in the middle of a scan. Entries live on their unit's
// obstack and are indexed by section offset. The section buffers must be read before any of this,
// which dwarf2_build_psymtabs does.
void dwarf2_set_current_objfile(objfile* objfile);

namespace {

// Start value for a running minimum. It is the largest address, so the first real low address
// replaces it, and finding it still there after a scan means no subprogram with code was seen.
constexpr CORE_ADDR kNoLow = ~CORE_ADDR{0};

// Type tags that load_partial_dies keeps in a normal pass. Tags outside this set, such as pointer
// types, are skipped unless that function tests for them separately or the whole unit is being
// loaded.
bool is_type_tag_for_partial(unsigned tag) {
  switch (tag) {
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_enumeration_type:
    case DW_TAG_structure_type:
    case DW_TAG_subrange_type:
    case DW_TAG_typedef:
    case DW_TAG_union_type:
    case DW_TAG_base_type:
      return true;
    default:
      return false;
  }
}

// Tells add_partial_symbol which names get the enclosing scope put in front. Subprograms and
// variables are left out and go in under the name read_partial_die chose, which is the linkage
// name where there is one.
bool pdi_needs_namespace(unsigned tag) {
  switch (tag) {
    case DW_TAG_namespace:
    case DW_TAG_typedef:
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_enumeration_type:
    case DW_TAG_enumerator:
      return true;
    default:
      return false;
  }
}

// Decodes one entry into part_die and returns the position just after its attributes, which is its
// first child if it has children. A null abbrev leaves the record zeroed apart from its offset and
// steps over the abbreviation code alone.
const uint8_t* read_partial_die(partial_die_info* part_die, abbrev_entry* abbrev, unsigned abbrev_len, zel* file,
                                const uint8_t* info_ptr, dwarf2_cu* cu) {
  // The record may come straight from the obstack or have served for an entry that was dropped, so
  // all fields are cleared before any attribute is seen.
  memset(part_die, 0, sizeof *part_die);
  // Taken before info_ptr moves past the abbreviation code. Offsets count from the start of the
  // section, which is how references name their target and how partial_dies is keyed.
  part_die->offset = static_cast<uint32_t>(info_ptr - dwarf2_per_objfile->info_buffer);
  info_ptr += abbrev_len;
  if (abbrev == nullptr) return info_ptr;
  part_die->tag = static_cast<unsigned short>(abbrev->tag);
  part_die->has_children = abbrev->has_children;
  int has_low_pc_attr = 0, has_high_pc_attr = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; ++i) {
    dwarf2_attribute attr;
    info_ptr = read_attribute(&attr, &abbrev->attrs[i], file, info_ptr, cu);
    switch (attr.name) {
      case DW_AT_name:
        // Together with the linkage name case this makes the linkage name win in either order: it
        // overwrites a plain name read earlier, and a plain name read later finds the field
        // already filled.
        if (part_die->name == nullptr) part_die->name = DW_STRING(&attr);
        break;
      case DW_AT_comp_dir:
        if (part_die->dirname == nullptr) part_die->dirname = DW_STRING(&attr);
        break;
      case DW_AT_MIPS_linkage_name:
        part_die->name = DW_STRING(&attr);
        break;
      case DW_AT_low_pc:
        has_low_pc_attr = 1;
        part_die->lowpc = DW_ADDR(&attr);
        // The unit's base address, for the range lists of its DIEs (its own included).
        if (part_die->tag == DW_TAG_compile_unit && !cu->base_known) {
          cu->base_address = part_die->lowpc;
          cu->base_known = 1;
        }
        break;
      case DW_AT_high_pc:
        has_high_pc_attr = 1;
        part_die->highpc = DW_ADDR(&attr);
        break;
      case DW_AT_ranges:
        // A readable range list stands in for both bounds, so both flags are set and the range
        // test after the loop treats it like a low and high pair.
        if (dwarf2_ranges_read(DW_UNSND(&attr), &part_die->lowpc, &part_die->highpc, cu))
          has_low_pc_attr = has_high_pc_attr = 1;
        break;
      case DW_AT_location:
        if (attr_form_is_block(&attr))
          part_die->locdesc = DW_BLOCK(&attr);
        else if (attr_form_is_section_offset(&attr))
          dwarf2_complex_location_expr_complaint();
        else
          dwarf2_invalid_attrib_class_complaint("DW_AT_location", "partial symbol information");
        break;
      case DW_AT_language:
        part_die->language = static_cast<unsigned char>(DW_UNSND(&attr));
        break;
      case DW_AT_external:
        part_die->is_external = DW_UNSND(&attr) & 1;
        break;
      case DW_AT_declaration:
        part_die->is_declaration = DW_UNSND(&attr) & 1;
        break;
      case DW_AT_type:
        part_die->has_type = 1;
        break;
      case DW_AT_abstract_origin:
      case DW_AT_specification:
      case DW_AT_extension:
        // Abstract origins, specifications and extensions are folded into one link. Later code
        // follows spec_offset without knowing which of the three it came from.
        part_die->has_specification = 1;
        part_die->spec_offset = dwarf2_get_ref_die_offset(&attr);
        break;
      case DW_AT_sibling:
        if (attr.form == DW_FORM_ref_addr) {
          complaint(symfile_complaints, _("ignoring absolute DW_AT_sibling"));
        } else {
          // A sibling outside the unit or before the entry would send the walk astray.
          size_t target = dwarf2_get_ref_die_offset(&attr);
          // This is the position after the sibling attribute, not the start of the entry. With
          // here at 0x40 and unit_end at 0x100, a target of 0x100 is accepted, since the last
          // entry may end the unit, while 0x40 is ignored and the sibling is then found by
          // skipping children.
          size_t here = static_cast<size_t>(info_ptr - dwarf2_per_objfile->info_buffer);
          size_t unit_end = static_cast<size_t>(cu->end - dwarf2_per_objfile->info_buffer);
          if (target > here && target <= unit_end) part_die->sibling_ptr = dwarf2_per_objfile->info_buffer + target;
        }
        break;
      case DW_AT_stmt_list:
        part_die->has_stmt_list = 1;
        part_die->line_offset = DW_UNSND(&attr);
        break;
      case DW_AT_byte_size:
        part_die->has_byte_size = 1;
        break;
      case DW_AT_calling_convention:
        if (DW_UNSND(&attr) == DW_CC_program && cu->language == language_fortran) set_main_name(part_die->name);
        break;
      default:
        break;
    }
  }
  // A range counts only if both ends were given and it is not empty. A start of zero usually marks
  // code the linker dropped, so it is refused unless the objfile really has a section at address
  // zero.
  if (has_low_pc_attr && has_high_pc_attr && part_die->lowpc < part_die->highpc &&
      (part_die->lowpc != 0 || dwarf2_per_objfile->has_section_at_zero))
    part_die->has_pc_info = 1;
  return info_ptr;
}

// Finds the entry after this one at the same level. info_ptr must be the position read_partial_die
// returned for orig_pdi: without children that is already the answer, and otherwise skip_children
// has to read through them, which the sibling attribute saves.
const uint8_t* locate_pdi_sibling(partial_die_info* orig_pdi, const uint8_t* info_ptr, dwarf2_cu* cu) {
  if (orig_pdi->sibling_ptr != nullptr) return orig_pdi->sibling_ptr;
  if (!orig_pdi->has_children) return info_ptr;
  return skip_children(info_ptr, cu);
}

// The memory is raw and belongs to the unit's obstack, so a single entry is never freed and its
// pointer stays valid until the unit goes.
partial_die_info* new_partial_die(dwarf2_cu* cu) {
  return static_cast<partial_die_info*>(obstack_alloc(&cu->comp_unit_obstack, sizeof(partial_die_info)));
}

void add_psymbol(const char* name, domain_enum domain, address_class cls, bool global, long val, CORE_ADDR addr,
                 dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  add_psymbol_to_list(name, static_cast<int>(strlen(name)), domain, cls,
                      global ? &objfile->global_psymbols : &objfile->static_psymbols, val, addr, cu->language,
                      objfile);
}

// Walks the entries below the unit's top one in a loop, keeping its place with nesting_level and
// parent_die instead of recursion. It returns the first kept entry, or null if none was kept. With
// building_psymtab set, simple file-level types and enumerators become symbols at once and get no
// node in the tree.
partial_die_info* load_partial_dies(zel* file, const uint8_t* info_ptr, int building_psymtab, dwarf2_cu* cu) {
  partial_die_info* part_die = new_partial_die(cu);
  partial_die_info* parent_die = nullptr;
  partial_die_info* last_die = nullptr;
  partial_die_info* first_die = nullptr;
  int nesting_level = 1;
  // find_partial_die sets this flag when a wanted entry was not kept the first time. It turns off
  // the filters and shortcuts below, so each entry gets a node and an index slot.
  bool load_all = cu->per_cu != nullptr && cu->per_cu->load_all_dies;
  if (cu->partial_dies == nullptr) cu->partial_dies = new std::unordered_map<uint32_t, partial_die_info*>();
  // Only a sizing hint, at one slot per 12 bytes of unit: a length of 12000 reserves room for 1000
  // entries. The map still grows if there are more.
  cu->partial_dies->reserve(cu->header.length / 12);

  for (;;) {
    unsigned bytes_read;
    // A unit that ends without closing its child lists ends the walk.
    if (info_ptr >= cu->end) return first_die;
    abbrev_entry* abbrev = peek_die_abbrev(info_ptr, &bytes_read, cu);
    if (abbrev == nullptr) {
      // A null entry closes the current child list. The level starts at 1 for the unit's own
      // children, so reaching 0 means the unit's list is done.
      if (--nesting_level == 0) return first_die;
      info_ptr += bytes_read;
      // The closed parent becomes the previous entry, so whatever follows is linked as its
      // sibling. After namespace N with child f, last_die is N and parent_die is null, and the
      // next entry g becomes N's sibling.
      last_die = parent_die;
      parent_die = parent_die != nullptr ? parent_die->die_parent : nullptr;
      continue;
    }
    if (!load_all && !is_type_tag_for_partial(abbrev->tag) && abbrev->tag != DW_TAG_subprogram &&
        abbrev->tag != DW_TAG_variable && abbrev->tag != DW_TAG_namespace && abbrev->tag != DW_TAG_member &&
        abbrev->tag != DW_TAG_enumerator) {
      // nesting_level is not raised here, so the skip has to pass the entry's children as well, or
      // their closing null would be counted against the wrong level.
      info_ptr = skip_one_die(info_ptr + bytes_read, abbrev, cu);
      continue;
    }
    info_ptr = read_partial_die(part_die, abbrev, bytes_read, file, info_ptr, cu);

    // A file-level type of these kinds needs no scope prefix and has no children of interest, so
    // its name is recorded directly and part_die is reused for the next entry. One inside a
    // namespace or class fails the parent test and gets a node, since its full name depends on the
    // parent.
    if (!load_all &&
        (part_die->tag == DW_TAG_typedef || part_die->tag == DW_TAG_base_type ||
         part_die->tag == DW_TAG_subrange_type) &&
        parent_die == nullptr && !part_die->has_specification && !part_die->is_declaration) {
      // Loads made just to resolve a reference pass zero, which keeps the same name from entering
      // the lists twice.
      if (building_psymtab && part_die->name != nullptr)
        add_psymbol(part_die->name, VAR_DOMAIN, LOC_TYPEDEF, false, 0, 0, cu);
      info_ptr = locate_pdi_sibling(part_die, info_ptr, cu);
      continue;
    }
    // Enumerators of a file-level enumeration take the same shortcut. They never become children
    // of its node, so add_partial_enumeration finds none there and does not add them again.
    if (!load_all && part_die->tag == DW_TAG_enumerator && parent_die != nullptr &&
        parent_die->die_parent == nullptr && parent_die->tag == DW_TAG_enumeration_type &&
        !parent_die->has_specification) {
      if (part_die->name == nullptr)
        complaint(symfile_complaints, _("malformed enumerator DIE ignored"));
      else if (building_psymtab)
        add_psymbol(part_die->name, VAR_DOMAIN, LOC_CONST, cu_is_cplus_or_java(cu), 0, 0, cu);
      info_ptr = locate_pdi_sibling(part_die, info_ptr, cu);
      continue;
    }

    part_die->die_parent = parent_die;
    part_die->die_sibling = nullptr;
    part_die->die_child = nullptr;
    // When the previous entry is also the current parent, this is the first child; otherwise it
    // follows a sibling. Entries skipped above leave last_die alone, so the first kept child is
    // linked correctly even if others came before it.
    if (last_die != nullptr && last_die == parent_die)
      last_die->die_child = part_die;
    else if (last_die != nullptr)
      last_die->die_sibling = part_die;
    last_die = part_die;
    if (first_die == nullptr) first_die = part_die;

    // Only kinds that are likely targets of a reference are indexed in a normal pass. A reference
    // to anything else misses in the map and makes find_partial_die reload the unit in full.
    if (load_all || abbrev->tag == DW_TAG_subprogram || abbrev->tag == DW_TAG_variable ||
        abbrev->tag == DW_TAG_namespace || part_die->is_declaration)
      (*cu->partial_dies)[part_die->offset] = part_die;
    // The record just linked now belongs to the tree, so the next entry needs a fresh one.
    part_die = new_partial_die(cu);

    // Going down means leaving info_ptr where it is, at the first child. Structures are not
    // entered in C units, where they hold no functions or nested scopes to name.
    if (last_die->has_children &&
        (load_all || last_die->tag == DW_TAG_namespace || last_die->tag == DW_TAG_enumeration_type ||
         (cu->language != language_c &&
          (last_die->tag == DW_TAG_class_type || last_die->tag == DW_TAG_interface_type ||
           last_die->tag == DW_TAG_structure_type || last_die->tag == DW_TAG_union_type)))) {
      nesting_level++;
      parent_die = last_die;
      continue;
    }
    info_ptr = locate_pdi_sibling(last_die, info_ptr, cu);
  }
}

// Loads a unit so that references into it can be resolved, and adds no symbols. The result is
// stored in this_cu->cu, where later lookups find it.
dwarf2_cu* load_comp_unit(dwarf2_per_cu_data* this_cu, objfile* objfile) {
  zel* file = objfile->ozel;
  const uint8_t* info_ptr = dwarf2_per_objfile->info_buffer + this_cu->offset;
  auto* cu = new dwarf2_cu;
  cu->objfile = objfile;
  // Frees the unit if reading throws. The release at the end hands it over to this_cu.
  std::unique_ptr<dwarf2_cu, void (*)(dwarf2_cu*)> guard(cu, free_one_comp_unit);
  start_comp_unit_obstack(cu);
  info_ptr = partial_read_comp_unit_head(&cu->header, info_ptr, file);
  cu->offset = this_cu->offset;
  cu->start = dwarf2_per_objfile->info_buffer + this_cu->offset;
  cu->first_die = info_ptr;
  // The header length does not count the length field itself, so that size is added: a length of
  // 0x5c with a 4-byte field makes a unit of 0x60 bytes.
  cu->end = cu->start + cu->header.length + cu->header.initial_length_size;
  dwarf2_read_abbrevs(file, cu);
  cleanup* back = make_cleanup(dwarf2_free_abbrev_table, cu);
  partial_die_info comp_unit_die;
  unsigned bytes_read;
  abbrev_entry* abbrev = peek_die_abbrev(info_ptr, &bytes_read, cu);
  info_ptr = read_partial_die(&comp_unit_die, abbrev, bytes_read, file, info_ptr, cu);
  set_cu_language(comp_unit_die.language, cu);
  this_cu->cu = cu;
  // Must be set before load_partial_dies, which reads load_all_dies through it.
  cu->per_cu = this_cu;
  if (comp_unit_die.has_children) load_partial_dies(file, info_ptr, 0, cu);
  // The abbreviation table is dropped once the entries are loaded, so find_partial_die has to read
  // it again if it later needs the full set.
  do_cleanups(back);
  guard.release();
  return cu;
}

// Null means the offset is not indexed, not that no entry exists there: the normal pass leaves
// many kinds out.
partial_die_info* find_partial_die_in_comp_unit(uint32_t offset, dwarf2_cu* cu) {
  if (cu->partial_dies == nullptr) return nullptr;
  auto it = cu->partial_dies->find(offset);
  return it == cu->partial_dies->end() ? nullptr : it->second;
}

void fixup_partial_die(partial_die_info* part_die, dwarf2_cu* cu, int depth = 0);

// The class name a C++ structure takes from the physical name of its first member
// function, in units without namespace information.
void guess_structure_name(partial_die_info* struct_pdi, dwarf2_cu* cu) {
  if (cu->language != language_cplus || cu->has_namespace_info || !struct_pdi->has_children) return;
  partial_die_info* real_pdi = struct_pdi;
  // A class defined away from its declaration has its true parent at the declaration, so the links
  // are followed first. The depth limit ends a cycle of references.
  for (int depth = 0; real_pdi->has_specification && depth < MAX_REFERENCE_DEPTH; depth++)
    real_pdi = find_partial_die(real_pdi->spec_offset, cu);
  // A nested class keeps the name it has; only file-level ones are renamed here.
  if (real_pdi->die_parent != nullptr) return;
  for (partial_die_info* child = struct_pdi->die_child; child != nullptr; child = child->die_sibling)
    if (child->tag == DW_TAG_subprogram) {
      if (child->name == nullptr) return;
      char* actual_class_name = class_name_from_physname(child->name, cu);
      if (actual_class_name != nullptr) {
        // The guessed name is on the heap, so it is copied to the unit's obstack to live as long
        // as the entry, and the original is freed.
        struct_pdi->name = obsavestring(actual_class_name, static_cast<int>(strlen(actual_class_name)),
                                        &cu->comp_unit_obstack);
        xfree(actual_class_name);
      }
      // Only the first member function is consulted, whether or not it produced a class name.
      return;
    }
}

void fixup_partial_die(partial_die_info* part_die, dwarf2_cu* cu, int depth) {
  // A definition takes its declaration's name when it has none, and its external flag
  // always: clang names out-of-line members by their linkage names, and the full pass,
  // which asks the declaration for DW_AT_external, puts them in the global block.
  if (part_die->has_specification && depth < MAX_REFERENCE_DEPTH &&
      (part_die->name == nullptr || !part_die->is_external)) {
    partial_die_info* spec_die = find_partial_die(part_die->spec_offset, cu);
    // The declaration is completed first, so a name or external flag can travel along a chain of
    // several references.
    fixup_partial_die(spec_die, cu, depth + 1);
    if (spec_die->name != nullptr) {
      if (part_die->name == nullptr) part_die->name = spec_die->name;
      if (spec_die->is_external) part_die->is_external = spec_die->is_external;
    }
  }
  // Unnamed unions and enumerations get no placeholder. A union that is still unnamed is passed
  // over by scan_partial_symbols, while an unnamed enumeration is kept for its enumerators.
  if (part_die->name == nullptr &&
      (part_die->tag == DW_TAG_structure_type || part_die->tag == DW_TAG_class_type))
    part_die->name = "(anonymous class)";
  if (part_die->name == nullptr && part_die->tag == DW_TAG_namespace) part_die->name = "(anonymous namespace)";
  if (part_die->tag == DW_TAG_structure_type || part_die->tag == DW_TAG_class_type ||
      part_die->tag == DW_TAG_union_type)
    guess_structure_name(part_die, cu);
}

// Gives the qualified name of what encloses pdi, or null at file level. The parent is taken from
// the declaration at the end of the reference chain, since an out-of-line definition sits at file
// level itself. The answer is cached on the parent, so its other children get it without another
// climb.
const char* partial_die_parent_scope(partial_die_info* pdi, dwarf2_cu* cu, int depth = 0) {
  partial_die_info* real_pdi = pdi;
  for (int i = 0; real_pdi->has_specification && i < MAX_REFERENCE_DEPTH; i++)
    real_pdi = find_partial_die(real_pdi->spec_offset, cu);
  partial_die_info* parent = real_pdi->die_parent;
  if (parent == nullptr) return nullptr;
  // A separate flag is needed because null is a valid cached scope, as for a file-level
  // enumeration.
  if (parent->scope_set) return parent->scope;
  // The parent's name may still be missing or come from its own declaration, and it is used to
  // build the scope below.
  fixup_partial_die(parent, cu);
  // Scopes nest no deeper than the walks that built them; a DW_AT_specification cycle ends here.
  const char* grandparent_scope = depth < MAX_REFERENCE_DEPTH ? partial_die_parent_scope(parent, cu, depth + 1) : nullptr;
  if (parent->tag == DW_TAG_namespace || parent->tag == DW_TAG_structure_type || parent->tag == DW_TAG_class_type ||
      parent->tag == DW_TAG_interface_type || parent->tag == DW_TAG_union_type) {
    if (grandparent_scope == nullptr)
      parent->scope = parent->name;
    else
      parent->scope = typename_concat(&cu->comp_unit_obstack, grandparent_scope, parent->name, cu);
  } else if (parent->tag == DW_TAG_enumeration_type) {
    // An enumeration adds nothing to the scope, so in C++ an enumerator E of an enumeration in
    // namespace N is recorded as N::E.
    parent->scope = grandparent_scope;
  } else {
    complaint(symfile_complaints, _("unhandled containing DIE tag %d for DIE at %d"), parent->tag, pdi->offset);
    parent->scope = grandparent_scope;
  }
  parent->scope_set = 1;
  return parent->scope;
}

// The null obstack asks for a heap string, which the caller must free. Null means there is no
// enclosing scope and the plain name is already complete.
char* partial_die_full_name(partial_die_info* pdi, dwarf2_cu* cu) {
  const char* parent_scope = partial_die_parent_scope(pdi, cu);
  if (parent_scope == nullptr) return nullptr;
  return typename_concat(nullptr, parent_scope, pdi->name, cu);
}

void add_partial_symbol(partial_die_info* pdi, dwarf2_cu* cu) {
  objfile* objfile = cu->objfile;
  CORE_ADDR baseaddr = text_offset(objfile);
  char* actual_name = nullptr;
  if (pdi_needs_namespace(pdi->tag)) actual_name = partial_die_full_name(pdi, cu);
  const char* name = actual_name != nullptr ? actual_name : pdi->name;
  const partial_symbol* psym = nullptr;
  bool cplus_java = cu_is_cplus_or_java(cu);
  switch (pdi->tag) {
    case DW_TAG_subprogram:
      // Ada subprograms go in the global list even without the external flag. The entry's address
      // is as read from the debug info, so the text offset is added here.
      psym = add_psymbol_to_list(name, static_cast<int>(strlen(name)), VAR_DOMAIN, LOC_BLOCK,
                                 pdi->is_external || cu->language == language_ada ? &objfile->global_psymbols
                                                                                  : &objfile->static_psymbols,
                                 0, pdi->lowpc + baseaddr, cu->language, objfile);
      break;
    case DW_TAG_variable: {
      CORE_ADDR addr = pdi->locdesc != nullptr ? decode_locdesc(pdi->locdesc, cu) : 0;
      if (pdi->is_external) {
        // An external variable with a type but no location is still recorded, with an address part
        // of 0, so that its name can be found. A non-external one without a location is left out.
        if (pdi->locdesc != nullptr || pdi->has_type)
          psym = add_psymbol_to_list(name, static_cast<int>(strlen(name)), VAR_DOMAIN, LOC_STATIC,
                                     &objfile->global_psymbols, 0, addr + baseaddr, cu->language, objfile);
      } else if (pdi->locdesc != nullptr) {
        psym = add_psymbol_to_list(name, static_cast<int>(strlen(name)), VAR_DOMAIN, LOC_STATIC,
                                   &objfile->static_psymbols, 0, addr + baseaddr, cu->language, objfile);
      }
      break;
    }
    case DW_TAG_typedef:
    case DW_TAG_base_type:
    case DW_TAG_subrange_type:
      add_psymbol(name, VAR_DOMAIN, LOC_TYPEDEF, false, 0, 0, cu);
      break;
    case DW_TAG_namespace:
      add_psymbol(name, VAR_DOMAIN, LOC_TYPEDEF, true, 0, 0, cu);
      break;
    case DW_TAG_class_type:
    case DW_TAG_interface_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_enumeration_type:
      if (!pdi->has_byte_size && pdi->is_declaration) break;
      // In C the name is entered only as a tag. C++, Java and Ada also use it as an ordinary type
      // name, so the next line enters it a second time in VAR_DOMAIN.
      add_psymbol(name, STRUCT_DOMAIN, LOC_TYPEDEF, cplus_java, 0, 0, cu);
      if (cplus_java || cu->language == language_ada) add_psymbol(name, VAR_DOMAIN, LOC_TYPEDEF, true, 0, 0, cu);
      break;
    case DW_TAG_enumerator:
      add_psymbol(name, VAR_DOMAIN, LOC_CONST, cplus_java, 0, 0, cu);
      break;
    default:
      break;
  }
  // psym is set only for subprograms and variables. Without namespace entries in the unit, their
  // demangled names are the remaining hint that a namespace exists.
  if (cu->language == language_cplus && !cu->has_namespace_info && psym != nullptr &&
      SYMBOL_DEMANGLED_NAME(psym) != nullptr)
    cp_check_possible_namespace_symbols(SYMBOL_DEMANGLED_NAME(psym), objfile);
  xfree(actual_name);
}

void scan_partial_symbols(partial_die_info* first_die, CORE_ADDR* lowpc, CORE_ADDR* highpc, dwarf2_cu* cu,
                          int depth = 0);

// An unnamed enumeration gets no symbol of its own, but its enumerators are still visible names
// and are added all the same.
void add_partial_enumeration(partial_die_info* enum_pdi, dwarf2_cu* cu) {
  if (enum_pdi->name != nullptr) add_partial_symbol(enum_pdi, cu);
  for (partial_die_info* pdi = enum_pdi->die_child; pdi != nullptr; pdi = pdi->die_sibling) {
    if (pdi->tag != DW_TAG_enumerator || pdi->name == nullptr)
      complaint(symfile_complaints, _("malformed enumerator DIE ignored"));
    else
      add_partial_symbol(pdi, cu);
  }
}

// Turns a list of sibling entries into symbols and widens the address range to cover their code.
// Functions at 0x1000-0x1040 and 0x2000-0x2010 give 0x1000-0x2010, gap included. Namespaces are
// entered with the same range pointers; class members are not scanned.
void scan_partial_symbols(partial_die_info* first_die, CORE_ADDR* lowpc, CORE_ADDR* highpc, dwarf2_cu* cu,
                          int depth) {
  for (partial_die_info* pdi = first_die; pdi != nullptr; pdi = pdi->die_sibling) {
    // Has to come before the name test, because a definition may have no name until it takes its
    // declaration's.
    fixup_partial_die(pdi, cu);
    if (pdi->name == nullptr && pdi->tag != DW_TAG_namespace && pdi->tag != DW_TAG_enumeration_type) continue;
    switch (pdi->tag) {
      case DW_TAG_subprogram:
        if (pdi->has_pc_info) {
          if (pdi->lowpc < *lowpc) *lowpc = pdi->lowpc;
          if (pdi->highpc > *highpc) *highpc = pdi->highpc;
          if (!pdi->is_declaration) add_partial_symbol(pdi, cu);
        }
        break;
      case DW_TAG_variable:
      case DW_TAG_typedef:
      case DW_TAG_union_type:
      case DW_TAG_class_type:
      case DW_TAG_interface_type:
      case DW_TAG_structure_type:
        if (!pdi->is_declaration) add_partial_symbol(pdi, cu);
        break;
      case DW_TAG_base_type:
      case DW_TAG_subrange_type:
        add_partial_symbol(pdi, cu);
        break;
      case DW_TAG_enumeration_type:
        if (!pdi->is_declaration) add_partial_enumeration(pdi, cu);
        break;
      case DW_TAG_namespace:
        add_partial_symbol(pdi, cu);
        if (depth < MAX_REFERENCE_DEPTH) scan_partial_symbols(pdi->die_child, lowpc, highpc, cu, depth + 1);
        break;
      default:
        break;
    }
  }
}

void dwarf2_build_include_psymtabs(dwarf2_cu* cu, partial_die_info* pdi, partial_symtab* pst) {
  objfile* objfile = cu->objfile;
  line_header* lh = dwarf_decode_line_header(pdi->line_offset, objfile->ozel, cu);
  if (lh == nullptr) return;
  // Frees the line header on return and also if decoding throws.
  std::unique_ptr<line_header> owner(lh);
  dwarf_decode_lines(lh, nullptr, objfile->ozel, cu, pst);
}

void free_heap_cu(void* p) { delete static_cast<dwarf2_cu*>(p); }

// Makes one psymtab for each unit that is not a partial unit, in section order. Symbols of all
// units share the two objfile lists, and each psymtab describes its own slice by a start offset
// and a count.
void dwarf2_build_psymtabs_hard(objfile* objfile, int) {
  zel* file = objfile->ozel;
  cleanup* back_to = make_cleanup(free_cached_comp_units, nullptr);
  // Fills the unit index that dwarf2_find_comp_unit and find_partial_die search, so it must
  // precede the loop.
  create_all_comp_units(objfile);
  const uint8_t* info_ptr = dwarf2_per_objfile->info_buffer;
  const uint8_t* info_end = info_ptr + dwarf2_per_objfile->info_size;

  while (info_ptr < info_end) {
    const uint8_t* beg_of_comp_unit = info_ptr;
    auto* cu = new dwarf2_cu;
    // Registered before free_stack_comp_unit on purpose: cleanups run newest first, so the unit's
    // contents are released before the object itself is deleted.
    cleanup* unit_back = make_cleanup(free_heap_cu, cu);
    cu->objfile = objfile;
    start_comp_unit_obstack(cu);
    make_cleanup(free_stack_comp_unit, cu);
    info_ptr = partial_read_comp_unit_head(&cu->header, info_ptr, file);
    cu->offset = static_cast<uint32_t>(beg_of_comp_unit - dwarf2_per_objfile->info_buffer);
    cu->start = beg_of_comp_unit;
    cu->first_die = info_ptr;
    cu->end = beg_of_comp_unit + cu->header.length + cu->header.initial_length_size;
    cu->list_in_scope = &file_symbols;
    dwarf2_read_abbrevs(file, cu);
    make_cleanup(dwarf2_free_abbrev_table, cu);
    dwarf2_per_cu_data* this_cu = dwarf2_find_comp_unit(cu->offset, objfile);

    partial_die_info comp_unit_die;
    unsigned bytes_read;
    abbrev_entry* abbrev = peek_die_abbrev(info_ptr, &bytes_read, cu);
    info_ptr = read_partial_die(&comp_unit_die, abbrev, bytes_read, file, info_ptr, cu);
    // Computed from the header, so the walk reaches the next unit wherever the reading of this one
    // stopped.
    const uint8_t* next_unit = beg_of_comp_unit + cu->header.length + cu->header.initial_length_size;
    // A partial unit gets no psymtab. Its entries are loaded when a reference from another unit
    // leads to them.
    if (comp_unit_die.tag == DW_TAG_partial_unit) {
      info_ptr = next_unit;
      do_cleanups(unit_back);
      continue;
    }
    set_cu_language(comp_unit_die.language, cu);
    CORE_ADDR baseaddr = text_offset(objfile);
    // The current ends of both lists are passed in to mark where this unit's symbols start.
    partial_symtab* pst = start_psymtab_common(objfile, objfile->section_offsets,
                                               comp_unit_die.name != nullptr ? comp_unit_die.name : "",
                                               comp_unit_die.lowpc, objfile->global_psymbols.next,
                                               objfile->static_psymbols.next);
    if (comp_unit_die.dirname != nullptr)
      pst->dirname = obsavestring(comp_unit_die.dirname, static_cast<int>(strlen(comp_unit_die.dirname)),
                                  &objfile->objfile_obstack);
    pst->read_symtab_private = this_cu;
    pst->read_symtab = dwarf2_psymtab_to_symtab;

    // An earlier unit may have referred to this one and left a loaded copy. It is dropped so that
    // references made during this scan resolve to the unit now being read.
    if (this_cu->cu != nullptr) free_one_cached_comp_unit(this_cu->cu);
    cu->per_cu = this_cu;
    this_cu->cu = cu;
    this_cu->psymtab = pst;

    if (comp_unit_die.has_children) {
      CORE_ADDR lowpc = kNoLow, highpc = 0;
      partial_die_info* first_die = load_partial_dies(file, info_ptr, 1, cu);
      scan_partial_symbols(first_die, &lowpc, &highpc, cu);
      // With no code found, the range becomes 0 to 0 instead of starting at the largest address.
      if (lowpc == kNoLow) lowpc = highpc;
      // The unit's own range, when valid, is preferred over the one gathered from its functions.
      if (!comp_unit_die.has_pc_info) {
        comp_unit_die.lowpc = lowpc;
        comp_unit_die.highpc = highpc;
      }
    }
    pst->textlow = comp_unit_die.lowpc + baseaddr;
    pst->texthigh = comp_unit_die.highpc + baseaddr;
    // The distance from the unit's start to the current end of the list: with globals_offset 40
    // and 52 symbols now in the list, the count is 12.
    pst->n_global_syms =
        static_cast<int>(objfile->global_psymbols.next - (objfile->global_psymbols.list + pst->globals_offset));
    pst->n_static_syms =
        static_cast<int>(objfile->static_psymbols.next - (objfile->static_psymbols.list + pst->statics_offset));
    sort_pst_symbols(pst);
    free_named_symtabs(pst->filename);

    info_ptr = next_unit;
    // Done before the unit's cleanups run, since decoding the line program still uses cu.
    if (comp_unit_die.has_stmt_list) dwarf2_build_include_psymtabs(cu, &comp_unit_die, pst);
    do_cleanups(unit_back);
  }
  do_cleanups(back_to);
}

}  // namespace

// Returns the entry at a section offset, trying the current unit, then the unit that contains the
// offset, then a full reload of that unit. It never returns null: an offset that cannot be found
// ends in dwarf2_error, and callers use the result unchecked.
partial_die_info* find_partial_die(uint32_t offset, dwarf2_cu* cu) {
  partial_die_info* pd = nullptr;
  dwarf2_per_cu_data* per_cu = nullptr;
  // The end is exclusive. A unit at 0x100 with length 0x5c and a 4-byte length field covers 0x100
  // to 0x15f. A miss inside it falls through, so that the same unit can be reloaded in full.
  if (offset >= cu->offset && offset < cu->offset + cu->header.length + cu->header.initial_length_size) {
    pd = find_partial_die_in_comp_unit(offset, cu);
    if (pd != nullptr) return pd;
  }
  per_cu = dwarf2_find_containing_comp_unit(offset, cu->objfile);
  if (per_cu->cu == nullptr) {
    load_comp_unit(per_cu, cu->objfile);
    per_cu->cu->read_in_chain = dwarf2_per_objfile->read_in_chain;
    dwarf2_per_objfile->read_in_chain = per_cu;
  }
  per_cu->cu->last_used = 0;
  pd = find_partial_die_in_comp_unit(offset, per_cu->cu);
  if (pd == nullptr && !per_cu->load_all_dies) {
    // Set before the reload because load_partial_dies reads it, and left set so that a second miss
    // goes straight to the error.
    per_cu->load_all_dies = 1;
    dwarf2_cu* target = per_cu->cu;
    bool free_abbrevs = false;
    // The unit being scanned still has its abbreviation table, while a cached one has dropped it.
    // Only a table read here is freed here, or the scan in progress would lose its own.
    if (target->dwarf2_abbrevs == nullptr) {
      dwarf2_read_abbrevs(target->objfile->ozel, target);
      free_abbrevs = true;
    }
    cleanup* back = free_abbrevs ? make_cleanup(dwarf2_free_abbrev_table, target) : nullptr;
    const uint8_t* info_ptr = target->first_die;
    partial_die_info comp_unit_die;
    unsigned bytes_read;
    abbrev_entry* abbrev = peek_die_abbrev(info_ptr, &bytes_read, target);
    info_ptr = read_partial_die(&comp_unit_die, abbrev, bytes_read, target->objfile->ozel, info_ptr, target);
    // The reload makes new nodes and points the index at them. The old nodes stay on the obstack
    // with their links, so a walk already under way over the first tree is not disturbed.
    if (comp_unit_die.has_children) load_partial_dies(target->objfile->ozel, info_ptr, 0, target);
    if (back != nullptr) do_cleanups(back);
    pd = find_partial_die_in_comp_unit(offset, target);
  }
  if (pd == nullptr)
    dwarf2_error(_("could not find partial DIE 0x%lx in cache"), static_cast<unsigned long>(offset));
  return pd;
}

// Makes an empty psymtab for an included file. It has no symbols and no address range, only a
// single dependency on the unit's psymtab, where the symbols are.
void dwarf2_create_include_psymtab(const char* name, partial_symtab* pst, objfile* objfile) {
  partial_symtab* subpst = allocate_psymtab(name, objfile);
  subpst->section_offsets = pst->section_offsets;
  subpst->textlow = 0;
  subpst->texthigh = 0;
  subpst->dependencies =
      static_cast<partial_symtab**>(obstack_alloc(&objfile->objfile_obstack, sizeof(partial_symtab*)));
  subpst->dependencies[0] = pst;
  subpst->number_of_dependencies = 1;
  subpst->globals_offset = 0;
  subpst->n_global_syms = 0;
  subpst->statics_offset = 0;
  subpst->n_static_syms = 0;
  subpst->symtab = nullptr;
  subpst->read_symtab = pst->read_symtab;
  subpst->readin = 0;
  // There is no unit of its own to read, unlike the main psymtab, which stores its per-unit data
  // in this field.
  subpst->read_symtab_private = nullptr;
}

void dwarf2_build_psymtabs(objfile* objfile, int mainline) {
  dwarf2_set_current_objfile(objfile);
  struct dwarf2_per_objfile* d = dwarf2_per_objfile;
  // The info and abbreviation sections are read without a test, so the caller must know they
  // exist. The others are optional and are read only when their section was found.
  d->info_buffer = dwarf2_read_section(objfile, dwarf_info_section);
  d->abbrev_buffer = dwarf2_read_section(objfile, dwarf_abbrev_section);
  if (dwarf_line_section != nullptr) d->line_buffer = dwarf2_read_section(objfile, dwarf_line_section);
  if (dwarf_str_section != nullptr) d->str_buffer = dwarf2_read_section(objfile, dwarf_str_section);
  if (dwarf_macinfo_section != nullptr) d->macinfo_buffer = dwarf2_read_section(objfile, dwarf_macinfo_section);
  if (dwarf_macro_section != nullptr) d->macro_buffer = dwarf2_read_section(objfile, dwarf_macro_section);
  if (dwarf_ranges_section != nullptr) d->ranges_buffer = dwarf2_read_section(objfile, dwarf_ranges_section);
  if (dwarf_loc_section != nullptr) d->loc_buffer = dwarf2_read_section(objfile, dwarf_loc_section);
  // Empty sections have no buffer; their sizes follow.
  if (d->info_buffer == nullptr) d->info_size = 0;
  // Sizes are used to compute buffer ends, so a stale size next to a null buffer would send a
  // reader past nothing.
  if (d->abbrev_buffer == nullptr) d->abbrev_size = 0;
  if (d->line_buffer == nullptr) d->line_size = 0;
  if (d->str_buffer == nullptr) d->str_size = 0;
  if (d->macinfo_buffer == nullptr) d->macinfo_size = 0;
  if (d->macro_buffer == nullptr) d->macro_size = 0;
  if (d->ranges_buffer == nullptr) d->ranges_size = 0;
  if (d->loc_buffer == nullptr) d->loc_size = 0;
  // The lists are set up for the main file or when neither has storage yet. Otherwise this reader
  // appends to what they already hold.
  if (mainline || (objfile->global_psymbols.size == 0 && objfile->static_psymbols.size == 0))
    init_psymbol_list(objfile, 1024);
  dwarf2_build_psymtabs_hard(objfile, mainline);
}
