// The records behind target descriptions, shared by the description objects and the
// commands that fetch and print them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dorv/tdesc/target_descriptions.h"

struct property_s {
  std::string key;
  std::string value;
};

struct tdesc_reg {
  std::string name;
  long target_regnum;
  int save_restore;
  std::optional<std::string> group;
  int bitsize;
  std::string type;  // "<unknown>" when none was given
  // What the type name resolved to, or null for "int", "float", "code_ptr", "data_ptr".
  struct type* dorv_type;
};

struct tdesc_feature {
  std::string name;
  std::vector<std::unique_ptr<tdesc_reg>> registers;
  std::vector<struct type*> types;
};

struct target_desc {
  const zel_arch_info* arch = nullptr;
  std::vector<property_s> properties;
  std::vector<std::unique_ptr<tdesc_feature>> features;
};

// The predefined type of that name, or null.
struct type* tdesc_predefined_type(const char* name);
// The predefined name of the type, or null when it is not one of them.
const char* tdesc_predefined_name(const struct type* type);

// Whether the architecture numbered its registers from a description.
bool tdesc_registers_used(dorvarch* dorvarch);
// Made once at start-up, before the first architecture vector.
void initialize_tdesc_data_key();
