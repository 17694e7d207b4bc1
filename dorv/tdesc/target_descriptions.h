// Target descriptions: the architecture, named features with their registers and the
// types those registers use, and free properties; the numbering of described registers
// into an architecture's register set, with the register methods that then serve it; the
// current description of the target, fetched from a file, the target's XML or the
// target's own method.
#pragma once

#include "dorv/arch/dorvarch.h"
#include "dorv/shell/defs.h"

struct cleanup;
struct reggroup;
struct target_desc;
struct tdesc_arch_data;
struct tdesc_feature;
struct type;
struct zel_arch_info;

// Construction.
target_desc* allocate_target_description();
void free_target_description(target_desc* target_desc);
cleanup* make_cleanup_free_target_description(target_desc* target_desc);
void set_tdesc_architecture(target_desc* target_desc, const zel_arch_info* arch);
void set_tdesc_property(target_desc* target_desc, const char* key, const char* value);
tdesc_feature* tdesc_create_feature(target_desc* tdesc, const char* name);
void tdesc_create_reg(tdesc_feature* feature, const char* name, int regnum, int save_restore, const char* group,
                      int bitsize, const char* type);
void tdesc_record_type(tdesc_feature* feature, type* type);

// Queries.
const target_desc* target_current_description();
const zel_arch_info* tdesc_architecture(const target_desc* target_desc);
const char* tdesc_property(const target_desc* target_desc, const char* key);
int tdesc_has_registers(const target_desc* target_desc);
const tdesc_feature* tdesc_find_feature(const target_desc* target_desc, const char* name);
const char* tdesc_feature_name(const tdesc_feature* feature);
// The feature's own type of that name, else a predefined one; null when neither.
type* tdesc_named_type(const tdesc_feature* feature, const char* id);

// For architecture initialisers.
tdesc_arch_data* tdesc_data_alloc();
void tdesc_data_cleanup(void* data_untyped);
int tdesc_numbered_register(const tdesc_feature* feature, tdesc_arch_data* data, int regno, const char* name);
int tdesc_numbered_register_choices(const tdesc_feature* feature, tdesc_arch_data* data, int regno,
                                    const char* const names[]);
int tdesc_register_size(const tdesc_feature* feature, const char* name);
void set_tdesc_pseudo_register_name(dorvarch* dorvarch, dorvarch_register_name_ftype* pseudo_name);
void set_tdesc_pseudo_register_type(dorvarch* dorvarch, dorvarch_register_type_ftype* pseudo_type);
void set_tdesc_pseudo_register_reggroup_p(dorvarch* dorvarch,
                                          dorvarch_register_reggroup_p_ftype* pseudo_reggroup_p);
void tdesc_use_registers(dorvarch* dorvarch, const target_desc* target_desc, tdesc_arch_data* early_data);

// The methods tdesc_use_registers installs.
const char* tdesc_register_name(dorvarch* dorvarch, int regno);
type* tdesc_register_type(dorvarch* dorvarch, int regno);
int tdesc_remote_register_number(dorvarch* dorvarch, int regno);
int tdesc_register_reggroup_p(dorvarch* dorvarch, int regno, reggroup* group);
// 1, 0, or -1 when the description has no opinion.
int tdesc_register_in_reggroup_p(dorvarch* dorvarch, int regno, reggroup* group);

// The current description: fetched once per program or connection, forgotten before the
// next.
void target_find_description();
void target_clear_description();
