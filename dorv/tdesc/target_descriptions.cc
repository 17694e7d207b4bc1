// Description objects, their lookups, and the numbering of described registers into an
// architecture's register set with the register methods that serve it afterwards.
#include "dorv/tdesc/target_descriptions.h"

#include <strings.h>

#include <cstring>
#include <unordered_set>

#include "dorv/arch/registry.h"
#include "dorv/arch/reggroups.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/tdesc/tdesc_records.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "support/objalloc.h"

// What an architecture numbered from a description: the registers by the architecture's
// numbers (null entries are holes) and the methods for its pseudo registers.
struct tdesc_arch_data {
  std::vector<tdesc_reg*> registers;
  bool registers_used = false;  // tdesc_use_registers has run for this architecture
  dorvarch_register_name_ftype* pseudo_register_name = nullptr;
  dorvarch_register_type_ftype* pseudo_register_type = nullptr;
  dorvarch_register_reggroup_p_ftype* pseudo_register_reggroup_p = nullptr;
};

namespace {

dorvarch_data_key* tdesc_data;

// Every architecture vector has one, on its obstack (vectors are never freed).
void* tdesc_data_init(objalloc* obstack) {
  void* room = objalloc_alloc(obstack, sizeof(tdesc_arch_data));
  return new (room) tdesc_arch_data;
}

tdesc_arch_data* arch_data(dorvarch* dorvarch) {
  return static_cast<tdesc_arch_data*>(::dorvarch_data(dorvarch, tdesc_data));
}

struct predefined_type {
  const char* name;
  type** type;
};

const predefined_type predefined_types[] = {
    {"int8", &builtin_type_int8},         {"int16", &builtin_type_int16},     {"int32", &builtin_type_int32},
    {"int64", &builtin_type_int64},       {"int128", &builtin_type_int128},   {"uint8", &builtin_type_uint8},
    {"uint16", &builtin_type_uint16},     {"uint32", &builtin_type_uint32},   {"uint64", &builtin_type_uint64},
    {"uint128", &builtin_type_uint128},   {"ieee_single", &builtin_type_ieee_single},
    {"ieee_double", &builtin_type_ieee_double}, {"arm_fpa_ext", &builtin_type_arm_ext},
};

tdesc_reg* find_register_by_name(const tdesc_feature* feature, const char* name) {
  for (const auto& reg : feature->registers)
    if (strcasecmp(reg->name.c_str(), name) == 0) return reg.get();
  return nullptr;
}

tdesc_reg* tdesc_find_register(dorvarch* dorvarch, int regno) {
  tdesc_arch_data* data = arch_data(dorvarch);
  if (regno >= 0 && static_cast<size_t>(regno) < data->registers.size()) return data->registers[regno];
  return nullptr;
}

bool is_pseudo(dorvarch* dorvarch, int regno) {
  int num_regs = dorvarch_num_regs(dorvarch);
  return regno >= num_regs && regno < num_regs + dorvarch_num_pseudo_regs(dorvarch);
}

type* unsupported_size(dorvarch* dorvarch, const tdesc_reg* reg) {
  warning(_("Register \"%s\" has an unsupported size (%d bits)"), reg->name.c_str(), reg->bitsize);
  return builtin_type(dorvarch)->builtin_long;
}

}  // namespace

type* tdesc_predefined_type(const char* name) {
  for (const predefined_type& p : predefined_types)
    if (std::strcmp(p.name, name) == 0) return *p.type;
  return nullptr;
}

const char* tdesc_predefined_name(const type* t) {
  // A vector holds a copy of its element type (marked as not text): the copy keeps the
  // name of the type it was made from.
  for (const predefined_type& p : predefined_types)
    if (*p.type == t || (TYPE_NAME(t) != nullptr && std::strcmp(TYPE_NAME(*p.type), TYPE_NAME(t)) == 0))
      return p.name;
  return nullptr;
}

target_desc* allocate_target_description() { return new target_desc; }

void free_target_description(target_desc* target_desc) { delete target_desc; }

cleanup* make_cleanup_free_target_description(target_desc* target_desc) {
  return make_cleanup([](void* arg) { free_target_description(static_cast<struct target_desc*>(arg)); },
                      target_desc);
}

void set_tdesc_architecture(target_desc* target_desc, const zel_arch_info* arch) { target_desc->arch = arch; }

void set_tdesc_property(target_desc* target_desc, const char* key, const char* value) {
  dorv_assert(key != NULL && value != NULL);
  for (const property_s& p : target_desc->properties)
    if (p.key == key) internal_error(__FILE__, __LINE__, _("Attempted to add duplicate property \"%s\""), key);
  target_desc->properties.push_back({key, value});
}

tdesc_feature* tdesc_create_feature(target_desc* tdesc, const char* name) {
  tdesc->features.push_back(std::make_unique<tdesc_feature>());
  tdesc->features.back()->name = name;
  return tdesc->features.back().get();
}

void tdesc_create_reg(tdesc_feature* feature, const char* name, int regnum, int save_restore, const char* group,
                      int bitsize, const char* type) {
  auto reg = std::make_unique<tdesc_reg>();
  reg->name = name;
  reg->target_regnum = regnum;
  reg->save_restore = save_restore;
  if (group != nullptr) reg->group = group;
  reg->bitsize = bitsize;
  reg->type = type != nullptr ? type : "<unknown>";
  // "int", "float" and the pointers get their types from the architecture later.
  reg->dorv_type = tdesc_named_type(feature, reg->type.c_str());
  feature->registers.push_back(std::move(reg));
}

void tdesc_record_type(tdesc_feature* feature, type* type) {
  dorv_assert(TYPE_NAME (type) != NULL);
  feature->types.push_back(type);
}

const zel_arch_info* tdesc_architecture(const target_desc* target_desc) { return target_desc->arch; }

const char* tdesc_property(const target_desc* target_desc, const char* key) {
  for (const property_s& p : target_desc->properties)
    if (p.key == key) return p.value.c_str();
  return nullptr;
}

int tdesc_has_registers(const target_desc* target_desc) {
  if (target_desc == nullptr) return 0;
  for (const auto& feature : target_desc->features)
    if (!feature->registers.empty()) return 1;
  return 0;
}

const tdesc_feature* tdesc_find_feature(const target_desc* target_desc, const char* name) {
  for (const auto& feature : target_desc->features)
    if (feature->name == name) return feature.get();
  return nullptr;
}

const char* tdesc_feature_name(const tdesc_feature* feature) { return feature->name.c_str(); }

type* tdesc_named_type(const tdesc_feature* feature, const char* id) {
  for (type* t : feature->types)
    if (TYPE_NAME(t) != nullptr && std::strcmp(TYPE_NAME(t), id) == 0) return t;
  return tdesc_predefined_type(id);
}

tdesc_arch_data* tdesc_data_alloc() { return new tdesc_arch_data; }

void tdesc_data_cleanup(void* data_untyped) { delete static_cast<tdesc_arch_data*>(data_untyped); }

int tdesc_numbered_register(const tdesc_feature* feature, tdesc_arch_data* data, int regno, const char* name) {
  tdesc_reg* reg = find_register_by_name(feature, name);
  if (reg == nullptr) return 0;
  if (static_cast<size_t>(regno) >= data->registers.size()) data->registers.resize(regno + 1, nullptr);
  data->registers[regno] = reg;
  return 1;
}

int tdesc_numbered_register_choices(const tdesc_feature* feature, tdesc_arch_data* data, int regno,
                                    const char* const names[]) {
  for (int i = 0; names[i] != nullptr; i++)
    if (tdesc_numbered_register(feature, data, regno, names[i])) return 1;
  return 0;
}

int tdesc_register_size(const tdesc_feature* feature, const char* name) {
  tdesc_reg* reg = find_register_by_name(feature, name);
  dorv_assert(reg != NULL);
  return reg->bitsize;
}

const char* tdesc_register_name(dorvarch* dorvarch, int regno) {
  if (tdesc_reg* reg = tdesc_find_register(dorvarch, regno)) return reg->name.c_str();
  if (is_pseudo(dorvarch, regno)) {
    tdesc_arch_data* data = arch_data(dorvarch);
    dorv_assert(data->pseudo_register_name != NULL);
    return data->pseudo_register_name(dorvarch, regno);
  }
  return "";
}

type* tdesc_register_type(dorvarch* dorvarch, int regno) {
  tdesc_reg* reg = tdesc_find_register(dorvarch, regno);
  if (reg == nullptr) {
    if (is_pseudo(dorvarch, regno)) {
      tdesc_arch_data* data = arch_data(dorvarch);
      dorv_assert(data->pseudo_register_type != NULL);
      return data->pseudo_register_type(dorvarch, regno);
    }
    return builtin_type_int0;
  }
  if (reg->dorv_type != nullptr) return reg->dorv_type;

  const builtin_type_set* builtins = builtin_type(dorvarch);
  if (reg->type == "float") {
    if (reg->bitsize == dorvarch_float_bit(dorvarch)) return builtins->builtin_float;
    if (reg->bitsize == dorvarch_double_bit(dorvarch)) return builtins->builtin_double;
    if (reg->bitsize == dorvarch_long_double_bit(dorvarch)) return builtins->builtin_long_double;
    return unsupported_size(dorvarch, reg);
  }
  if (reg->type == "int") {
    if (reg->bitsize == dorvarch_long_bit(dorvarch)) return builtins->builtin_long;
    if (reg->bitsize == TARGET_CHAR_BIT) return builtins->builtin_char;
    if (reg->bitsize == dorvarch_short_bit(dorvarch)) return builtins->builtin_short;
    if (reg->bitsize == dorvarch_int_bit(dorvarch)) return builtins->builtin_int;
    if (reg->bitsize == dorvarch_long_long_bit(dorvarch)) return builtins->builtin_long_long;
    if (reg->bitsize == dorvarch_ptr_bit(dorvarch)) return builtins->builtin_data_ptr;
    return unsupported_size(dorvarch, reg);
  }
  if (reg->type == "code_ptr") return builtins->builtin_func_ptr;
  if (reg->type == "data_ptr") return builtins->builtin_data_ptr;
  internal_error(__FILE__, __LINE__, _("Register \"%s\" has an unknown type \"%s\""), reg->name.c_str(),
                 reg->type.c_str());
}

int tdesc_remote_register_number(dorvarch* dorvarch, int regno) {
  tdesc_reg* reg = tdesc_find_register(dorvarch, regno);
  return reg == nullptr ? -1 : static_cast<int>(reg->target_regnum);
}

int tdesc_register_in_reggroup_p(dorvarch* dorvarch, int regno, reggroup* group) {
  tdesc_reg* reg = tdesc_find_register(dorvarch, regno);
  if (reg == nullptr) return -1;
  if (reg->group.has_value()) {
    const std::string& name = *reg->group;
    if (group == float_reggroup) return name == "float";
    if (group == vector_reggroup) return name == "vector";
    if (group == general_reggroup) return name == "general";
  }
  if (group == save_reggroup || group == restore_reggroup) return reg->save_restore;
  return -1;
}

int tdesc_register_reggroup_p(dorvarch* dorvarch, int regno, reggroup* group) {
  if (is_pseudo(dorvarch, regno)) {
    tdesc_arch_data* data = arch_data(dorvarch);
    dorv_assert(data->pseudo_register_reggroup_p != NULL);
    return data->pseudo_register_reggroup_p(dorvarch, regno, group);
  }
  int answer = tdesc_register_in_reggroup_p(dorvarch, regno, group);
  return answer != -1 ? answer : default_register_reggroup_p(dorvarch, regno, group);
}

void set_tdesc_pseudo_register_name(dorvarch* dorvarch, dorvarch_register_name_ftype* pseudo_name) {
  arch_data(dorvarch)->pseudo_register_name = pseudo_name;
}

void set_tdesc_pseudo_register_type(dorvarch* dorvarch, dorvarch_register_type_ftype* pseudo_type) {
  arch_data(dorvarch)->pseudo_register_type = pseudo_type;
}

void set_tdesc_pseudo_register_reggroup_p(dorvarch* dorvarch,
                                          dorvarch_register_reggroup_p_ftype* pseudo_reggroup_p) {
  arch_data(dorvarch)->pseudo_register_reggroup_p = pseudo_reggroup_p;
}

void tdesc_use_registers(dorvarch* dorvarch, const target_desc* target_desc, tdesc_arch_data* early_data) {
  dorv_assert(tdesc_has_registers (target_desc));
  tdesc_arch_data* data = arch_data(dorvarch);
  data->registers = std::move(early_data->registers);
  data->registers_used = true;
  delete early_data;

  // The described registers the architecture did not number itself.
  std::unordered_set<tdesc_reg*> unnumbered;
  for (const auto& feature : target_desc->features)
    for (const auto& reg : feature->registers) unnumbered.insert(reg.get());
  for (tdesc_reg* reg : data->registers) unnumbered.erase(reg);

  int num_regs = dorvarch_num_regs(dorvarch);
  if (data->registers.size() > static_cast<size_t>(num_regs))
    internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__,
                   "VEC_length (tdesc_reg_p, data->registers) <= num_regs");
  data->registers.resize(num_regs, nullptr);
  // They follow the architecture's own, in the order of the description.
  for (const auto& feature : target_desc->features)
    for (const auto& reg : feature->registers)
      if (unnumbered.count(reg.get()) != 0) {
        data->registers.push_back(reg.get());
        num_regs++;
      }

  set_dorvarch_num_regs(dorvarch, num_regs);
  set_dorvarch_register_name(dorvarch, tdesc_register_name);
  set_dorvarch_register_type(dorvarch, tdesc_register_type);
  set_dorvarch_remote_register_number(dorvarch, tdesc_remote_register_number);
  set_dorvarch_register_reggroup_p(dorvarch, tdesc_register_reggroup_p);
}

bool tdesc_registers_used(dorvarch* dorvarch) { return arch_data(dorvarch)->registers_used; }

void initialize_tdesc_data_key() { tdesc_data = dorvarch_data_register_pre_init(tdesc_data_init); }
