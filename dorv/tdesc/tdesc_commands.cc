// The current target description (fetched from the description file, the target's XML
// or the target itself, then used to choose the architecture), the "tdesc" settings and
// "maintenance print c-tdesc".
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/target/target.h"
#include "dorv/tdesc/tdesc_records.h"
#include "dorv/tdesc/xml_tdesc.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "zel/arch.h"

namespace {

// Holds the one target description in use and can print the C source that would rebuild it. A
// search tries the named file, then the target's XML, then the target's own method, and offers the
// first result to the architecture code; clearing forgets it and updates the architecture without
// it. The pointer and the fetched flag are shared state, and the flag means a search was made,
// even if it found nothing. The filename commands therefore clear before they search, since a
// search returns at once while the flag is up.
const target_desc* current_target_desc;
int target_desc_fetched;
// Heap string that the filename setting fills through its address and the unset command frees.
// Null or empty means no file was chosen.
char* target_description_filename;

cmd_list_element* tdesc_set_cmdlist;
cmd_list_element* tdesc_show_cmdlist;
cmd_list_element* tdesc_unset_cmdlist;

}  // namespace

// Also gives null while a search is still running, because the flag goes up last.
const target_desc* target_current_description() { return target_desc_fetched ? current_target_desc : nullptr; }

void target_find_description() {
  if (target_desc_fetched) return;
  // A search may start only while the current architecture carries no description;
  // target_clear_description is what gets back to that state.
  dorv_assert(dorvarch_target_desc (current_dorvarch) == NULL);

  current_target_desc = nullptr;
  // An unset or empty name skips the file. A null result from any source just lets the next one
  // try.
  if (target_description_filename != nullptr && *target_description_filename != '\0')
    current_target_desc = file_read_description_xml(target_description_filename);
  if (current_target_desc == nullptr) current_target_desc = target_read_description_xml(&current_target);
  if (current_target_desc == nullptr) current_target_desc = target_read_description(&current_target);

  if (current_target_desc != nullptr) {
    dorvarch_info info;
    dorvarch_info_init(&info);
    info.target_desc = current_target_desc;
    // The register check that follows reads current_dorvarch, so the update has to run first. A
    // refusal only warns, and the description stays recorded.
    if (!dorvarch_update_p(info))
      warning(_("Architecture rejected target-supplied description"));
    else if (tdesc_has_registers(current_target_desc) && !tdesc_registers_used(current_dorvarch))
      warning(_("Target-supplied registers are not supported by the current architecture"));
  }
  // Set even after a null result or a refusal, so the target is not asked again until the
  // description is cleared.
  target_desc_fetched = 1;
}

void target_clear_description() {
  if (!target_desc_fetched) return;
  // Both variables are reset before the update, so that anyone asking for the current description
  // during it gets null.
  target_desc_fetched = 0;
  current_target_desc = nullptr;
  dorvarch_info info;
  dorvarch_info_init(&info);
  // Going back to no description is expected to work, so a refusal is an internal error here and
  // not a warning.
  if (!dorvarch_update_p(info))
    internal_error(__FILE__, __LINE__, _("Could not remove target-supplied description"));
}

namespace {

void set_tdesc_cmd(char*, int) { help_list(tdesc_set_cmdlist, "set tdesc ", -1, dorv_stdout); }
void show_tdesc_cmd(char*, int from_tty) { cmd_show_list(tdesc_show_cmdlist, from_tty, ""); }
void unset_tdesc_cmd(char*, int) { help_list(tdesc_unset_cmdlist, "unset tdesc ", -1, dorv_stdout); }

void set_tdesc_filename_cmd(char*, int, cmd_list_element*) {
  // Without this the search would stop at the fetched flag. The search reads
  // target_description_filename, so the new name must be stored before this hook runs.
  target_clear_description();
  target_find_description();
}

void show_tdesc_filename_cmd(ui_file* file, int, cmd_list_element*, const char* value) {
  if (value != nullptr && *value != '\0')
    fprintf_filtered(file, _("The target description will be read from \"%s\".\n"), value);
  else
    fprintf_filtered(file, _("The target description will be read from the target.\n"));
}

void unset_tdesc_filename_cmd(char*, int) {
  xfree(target_description_filename);
  // Must be null before the search below, which would otherwise read the freed string.
  target_description_filename = nullptr;
  target_clear_description();
  target_find_description();
}

// The name a type goes by in the generated source.
const char* printed_type_name(const type* t) {
  // The predefined name wins because the generated code looks types up with tdesc_named_type,
  // which knows those names.
  const char* predefined = tdesc_predefined_name(t);
  return predefined != nullptr ? predefined : TYPE_NAME(t);
}

// Prints the statements that rebuild one type and record it in the current feature. Vectors and
// unions are covered; any other type ends the command with an error.
void print_c_type(const type* t) {
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_VECTOR(t)) {
    type* element = TYPE_TARGET_TYPE(t);
    printf_unfiltered("  field_type = tdesc_named_type (feature, \"%s\");\n", printed_type_name(element));
    // The element count is not stored, so it is worked out from the sizes: 16 bytes of 4-byte
    // elements give 4.
    printf_unfiltered("  type = init_vector_type (field_type, %d);\n",
                      static_cast<int>(TYPE_LENGTH(t) / TYPE_LENGTH(element)));
    printf_unfiltered("  TYPE_NAME (type) = xstrdup (\"%s\");\n", printed_type_name(t));
  } else if (TYPE_CODE(t) == TYPE_CODE_UNION) {
    printf_unfiltered("  type = init_composite_type (NULL, TYPE_CODE_UNION);\n");
    printf_unfiltered("  TYPE_NAME (type) = xstrdup (\"%s\");\n", printed_type_name(t));
    for (int i = 0; i < TYPE_NFIELDS(t); i++) {
      printf_unfiltered("  field_type = tdesc_named_type (feature, \"%s\");\n",
                        printed_type_name(TYPE_FIELD_TYPE(t, i)));
      printf_unfiltered("  append_composite_type_field (type, xstrdup (\"%s\"), field_type);\n",
                        TYPE_FIELD_NAME(t, i));
    }
    if (TYPE_VECTOR(t)) printf_unfiltered("  TYPE_FLAGS (type) |= TYPE_FLAG_VECTOR;\n");
  } else {
    error(_("C output is not supported type \"%s\"."), TYPE_NAME(t));
  }
  printf_unfiltered("  tdesc_record_type (feature, type);\n");
  printf_unfiltered("\n");
}

void maint_print_c_tdesc_cmd(char*, int) {
  const target_desc* tdesc = target_current_description();
  if (tdesc == nullptr) error(_("There is no target description to print."));
  if (target_description_filename == nullptr)
    error(_("The current target description did not come from an XML file."));

  // The identifier is the base name up to its first dot, with dashes made underscores:
  // "my-core.v2.xml" gives my_core.
  const char* base = lbasename(target_description_filename);
  std::string name(base, std::strcspn(base, "."));
  for (char& c : name)
    if (c == '-') c = '_';

  printf_unfiltered("/* THIS FILE IS GENERATED.  Original: %s */\n\n", base);
  printf_unfiltered("#include \"defs.h\"\n");
  printf_unfiltered("#include \"dorvtypes.h\"\n");
  printf_unfiltered("#include \"target-descriptions.h\"\n");
  printf_unfiltered("\n");
  printf_unfiltered("struct target_desc *tdesc_%s;\n", name.c_str());
  printf_unfiltered("static void\n");
  printf_unfiltered("initialize_tdesc_%s (void)\n", name.c_str());
  printf_unfiltered("{\n");
  printf_unfiltered("  struct target_desc *result = allocate_target_description ();\n");
  printf_unfiltered("  struct tdesc_feature *feature;\n");
  printf_unfiltered("  struct type *field_type, *type;\n");
  printf_unfiltered("\n");
  if (tdesc->arch != nullptr) {
    printf_unfiltered("  set_tdesc_architecture (result, zel_scan_arch (\"%s\"));\n", tdesc->arch->printable_name);
    printf_unfiltered("\n");
  }
  for (const property_s& p : tdesc->properties)
    printf_unfiltered("  set_tdesc_property (result, \"%s\", \"%s\");\n", p.key.c_str(), p.value.c_str());
  for (const auto& feature : tdesc->features) {
    printf_unfiltered("  feature = tdesc_create_feature (result, \"%s\");\n", feature->name.c_str());
    // Types go out in stored order, so that the generated lookups of element and field types find
    // what an earlier block recorded.
    for (const type* t : feature->types) print_c_type(t);
    for (const auto& reg : feature->registers) {
      // The call is printed in pieces because the group is either a quoted string or a bare NULL.
      // The number is written out, so the generated code does not depend on automatic numbering.
      printf_unfiltered("  tdesc_create_reg (feature, \"%s\", %ld, %d, ", reg->name.c_str(), reg->target_regnum,
                        reg->save_restore);
      if (reg->group.has_value())
        printf_unfiltered("\"%s\", ", reg->group->c_str());
      else
        printf_unfiltered("NULL, ");
      printf_unfiltered("%d, \"%s\");\n", reg->bitsize, reg->type.c_str());
    }
    printf_unfiltered("\n");
  }
  printf_unfiltered("  tdesc_%s = result;\n", name.c_str());
  printf_unfiltered("}\n");
}

}  // namespace

void _initialize_target_descriptions() {
  initialize_tdesc_data_key();

  add_prefix_cmd("tdesc", class_maintenance, set_tdesc_cmd, _("Set target description specific variables."),
                 &tdesc_set_cmdlist, "set tdesc ", 0, &setlist);
  add_prefix_cmd("tdesc", class_maintenance, show_tdesc_cmd, _("Show target description specific variables."),
                 &tdesc_show_cmdlist, "show tdesc ", 0, &showlist);
  add_prefix_cmd("tdesc", class_maintenance, unset_tdesc_cmd, _("Unset target description specific variables."),
                 &tdesc_unset_cmdlist, "unset tdesc ", 0, &unsetlist);

  // Passing the variable's address ties the setting to what target_find_description reads.
  add_setshow_filename_cmd("filename", class_obscure, &target_description_filename,
                           _("Set the file to read for an XML target description"),
                           _("Show the file to read for an XML target description"),
                           _("When set, DORV will read the target description from a local\n"
                             "file instead of querying the remote target."),
                           set_tdesc_filename_cmd, show_tdesc_filename_cmd, &tdesc_set_cmdlist,
                           &tdesc_show_cmdlist);
  // Unset needs its own command, as the call above covers set and show alone.
  add_cmd("filename", class_obscure, unset_tdesc_filename_cmd,
          _("Unset the file to read for an XML target description.  When unset,\n"
            "DORV will read the description from the target."),
          &tdesc_unset_cmdlist);

  add_cmd("c-tdesc", class_maintenance, maint_print_c_tdesc_cmd,
          _("Print the current target description as a C source file."), &maintenanceprintlist);
}
