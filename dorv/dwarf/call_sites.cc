// Call sites read from a function's DIEs and found again by a caller frame's pc.
#include "dorv/dwarf/call_sites.h"

#include <vector>

#include "dorv/dwarf/dwarf2read.h"
#include "dorv/dwarf/expr.h"
#include "dorv/frame/frame.h"
#include "dorv/frame/frame_block.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/symtab.h"
#include "support/dwarf2_numbers.h"

namespace {

// The DIE's own attribute NAME (not one inherited through a specification or origin).
dwarf2_attribute* own_attr(dwarf2_die* die, unsigned name) {
  for (unsigned i = 0; i < die->num_attrs; i++)
    if (die->attrs[i].name == name) return &die->attrs[i];
  return nullptr;
}

// The DIE of the unit that a reference of the unit's own forms names; null for a
// reference to another unit or to no DIE (which a call site's reading does not follow).
dwarf2_die* unit_die(dwarf2_cu* cu, const dwarf2_attribute* attr) {
  if (attr->form != DW_FORM_ref1 && attr->form != DW_FORM_ref2 && attr->form != DW_FORM_ref4 &&
      attr->form != DW_FORM_ref8 && attr->form != DW_FORM_ref_udata)
    return nullptr;
  return find_die_in_cu(cu, dwarf2_get_ref_die_offset(attr));
}

// A function DIE traced through its abstract origin and specification to the DIE that
// first names it; a bounded walk, as the references may loop in a corrupt file.
uint32_t origin_of(dwarf2_die* die, dwarf2_cu* cu) {
  for (int i = 0; i < 8; i++) {
    dwarf2_attribute* attr = own_attr(die, DW_AT_abstract_origin);
    if (attr == nullptr) attr = own_attr(die, DW_AT_specification);
    if (attr == nullptr) break;
    dwarf2_die* next = unit_die(cu, attr);
    if (next == nullptr) return 0;
    die = next;
  }
  return die->offset;
}

// The register of a parameter's location: DW_OP_regN or DW_OP_regx N alone; -1 otherwise.
int location_register(const dwarf2_attribute* attr) {
  if (!attr_form_is_block(attr)) return -1;
  return dwarf_expr_register_only(attr->u.blk->data, attr->u.blk->size);
}

struct reader {
  dwarf2_cu* cu;
  CORE_ADDR baseaddr;
  CORE_ADDR block_start;
  std::vector<call_site> sites;
  std::vector<std::vector<call_site_parameter>> params;

  void site(dwarf2_die* die) {
    dwarf2_attribute* pc = own_attr(die, DW_AT_low_pc);
    if (pc == nullptr) pc = own_attr(die, DW_AT_call_return_pc);
    if (pc == nullptr || pc->form != DW_FORM_addr) return;
    CORE_ADDR at = pc->u.addr + baseaddr;
    if (at < block_start) return;
    dwarf2_attribute* origin = own_attr(die, DW_AT_abstract_origin);
    if (origin == nullptr) origin = own_attr(die, DW_AT_call_origin);
    uint32_t target = 0;
    if (origin != nullptr) {
      if (dwarf2_die* callee = unit_die(cu, origin)) target = origin_of(callee, cu);
    }
    std::vector<call_site_parameter> list;
    for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      if (child->tag != DW_TAG_call_site_parameter && child->tag != DW_TAG_REZ_call_site_parameter) continue;
      int reg = location_register(own_attr(child, DW_AT_location));
      dwarf2_attribute* value = own_attr(child, DW_AT_REZ_call_site_value);
      if (value == nullptr) value = own_attr(child, DW_AT_call_value);
      if (reg < 0 || !attr_form_is_block(value) || value->u.blk->size == 0 ||
          value->u.blk->size > 0xffff)
        continue;
      list.push_back({reg, value->u.blk->data, static_cast<unsigned short>(value->u.blk->size)});
    }
    sites.push_back({at - block_start, target, 0, nullptr});
    params.push_back(std::move(list));
  }

  // Call sites among DIE's children, into the scopes of the same function's code.
  void walk(dwarf2_die* die, int depth) {
    if (depth > 64) return;
    for (dwarf2_die* child = die->child; child != nullptr && child->tag != 0; child = child->sibling) {
      switch (child->tag) {
        case DW_TAG_call_site:
        case DW_TAG_REZ_call_site: site(child); break;
        case DW_TAG_lexical_block:
        case DW_TAG_inlined_subroutine:
        case DW_TAG_try_block:
        case DW_TAG_catch_block: walk(child, depth + 1); break;
        default: break;
      }
    }
  }
};

}  // namespace

void dwarf2_read_call_sites(dwarf2_die* die, block* function_block, CORE_ADDR baseaddr, dwarf2_cu* cu) {
  reader r{cu, baseaddr, function_block->startaddr, {}, {}};
  r.walk(die, 0);
  obstack* obstack = &cu->objfile->objfile_obstack;
  auto* info = static_cast<function_call_sites*>(obstack_alloc(obstack, sizeof(function_call_sites)));
  info->origin = origin_of(die, cu);
  info->nsites = static_cast<int>(r.sites.size());
  info->sites = nullptr;
  if (!r.sites.empty()) {
    info->sites = static_cast<call_site*>(obstack_alloc(obstack, r.sites.size() * sizeof(call_site)));
    for (size_t i = 0; i < r.sites.size(); i++) {
      call_site& s = info->sites[i];
      s = r.sites[i];
      const auto& list = r.params[i];
      s.nparams = static_cast<int>(list.size());
      if (!list.empty()) {
        s.params = static_cast<call_site_parameter*>(obstack_alloc(obstack, list.size() * sizeof(call_site_parameter)));
        std::copy(list.begin(), list.end(), s.params);
      }
    }
  }
  function_block->call_sites = info;
}

const call_site_parameter* find_call_site_parameter(frame_info* callee, frame_info* caller, int dwarf_reg) {
  if (get_frame_type(callee) != NORMAL_FRAME || get_frame_type(caller) != NORMAL_FRAME) return nullptr;
  symbol* called = get_frame_function(callee);
  symbol* calling = get_frame_function(caller);
  if (called == nullptr || calling == nullptr || called->symtab == nullptr || calling->symtab == nullptr ||
      called->symtab->objfile != calling->symtab->objfile)
    return nullptr;
  const function_call_sites* callee_info = called->ginfo.value.block->call_sites;
  const block* calling_block = calling->ginfo.value.block;
  const function_call_sites* caller_info = calling_block->call_sites;
  if (callee_info == nullptr || caller_info == nullptr || callee_info->origin == 0) return nullptr;
  CORE_ADDR pc = get_frame_pc(caller);
  for (int i = 0; i < caller_info->nsites; i++) {
    const call_site& site = caller_info->sites[i];
    if (calling_block->startaddr + site.pc_offset != pc) continue;
    // Only a direct call of this very function: a tail call on the way would make the
    // caller's arguments another function's.
    if (site.target != callee_info->origin) return nullptr;
    for (int j = 0; j < site.nparams; j++)
      if (site.params[j].dwarf_reg == dwarf_reg) return &site.params[j];
    return nullptr;
  }
  return nullptr;
}
