// Reading target descriptions from XML: <target> with an optional <architecture> and any
// number of <feature>s, each holding its types (<vector>, <union>) before its <reg>s.
#include "dorv/tdesc/xml_tdesc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/target/memory.h"
#include "dorv/target/target.h"
#include "dorv/tdesc/tdesc_records.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "zel/arch.h"

namespace {

// Turns target description XML into a target_desc. Includes are expanded first, the result is
// looked up in a cache, and only new text is parsed. The tables tie elements to handlers, which
// share one of these blocks as user data. Order in the document counts: the open feature receives
// the types and registers, a type must be recorded before it is named, and a register without a
// number follows the one before it. Reading from a file and from the target differ only in where
// the first text and the included ones come from.
struct tdesc_parsing_data {
  target_desc* tdesc;
  tdesc_feature* current_feature = nullptr;
  // Not reset when a feature starts, so numbering runs on through the whole description.
  int next_regnum = 0;
  type* current_union = nullptr;
};

// Every description built, by the text it was built from.
struct cached_description {
  std::string text;
  target_desc* tdesc;
};
// Keyed by the expanded text, so a change in an included document also makes a new entry. Entries
// are not removed here, and the descriptions handed out stay owned by the cache.
std::vector<cached_description> xml_cache;

void* value_of(const std::vector<dorv_xml_value>& attributes, const char* name) {
  for (const dorv_xml_value& v : attributes)
    if (std::strcmp(v.name, name) == 0) return v.value;
  return nullptr;
}

const char* text_of(const std::vector<dorv_xml_value>& attributes, const char* name) {
  return static_cast<const char*>(value_of(attributes, name));
}

// The attribute must be present and converted by one of the ULONGEST handlers. For an optional
// one, test value_of first, as tdesc_start_reg does, because an absent value would be a null
// dereference.
ULONGEST number_of(const std::vector<dorv_xml_value>& attributes, const char* name) {
  return *static_cast<ULONGEST*>(value_of(attributes, name));
}

tdesc_parsing_data* state(void* user_data) { return static_cast<tdesc_parsing_data*>(user_data); }

void tdesc_start_target(dorv_xml_parser* parser, const dorv_xml_element*, void*,
                        std::vector<dorv_xml_value>& attributes) {
  const char* version = text_of(attributes, "version");
  // Needed although the DTD fixes the version, since expat does not enforce a fixed value. A
  // missing version arrives here as "1.0".
  if (std::strcmp(version, "1.0") != 0)
    dorv_xml_error(parser, _("Target description has unsupported version \"%s\""), version);
}

// Runs at the end tag, when the body is complete and its surrounding blanks are gone, so the name
// can be looked up as it is.
void tdesc_end_arch(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data, const char* body_text) {
  const zel_arch_info* arch = zel_scan_arch(body_text);
  if (arch == nullptr) dorv_xml_error(parser, _("Target description specified unknown architecture \"%s\""), body_text);
  set_tdesc_architecture(state(user_data)->tdesc, arch);
}

void tdesc_start_feature(dorv_xml_parser*, const dorv_xml_element*, void* user_data,
                         std::vector<dorv_xml_value>& attributes) {
  tdesc_parsing_data* data = state(user_data);
  data->current_feature = tdesc_create_feature(data->tdesc, text_of(attributes, "name"));
}

void tdesc_start_reg(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data,
                     std::vector<dorv_xml_value>& attributes) {
  tdesc_parsing_data* data = state(user_data);
  const char* name = text_of(attributes, "name");
  int bitsize = static_cast<int>(number_of(attributes, "bitsize"));
  // An explicit number also moves the sequence: after a register with regnum 10, the next one
  // without a number gets 11.
  int regnum = value_of(attributes, "regnum") != nullptr ? static_cast<int>(number_of(attributes, "regnum"))
                                                         : data->next_regnum;
  const char* type = text_of(attributes, "type") != nullptr ? text_of(attributes, "type") : "int";
  const char* group = text_of(attributes, "group");
  int save_restore = value_of(attributes, "save-restore") != nullptr ? static_cast<int>(number_of(attributes, "save-restore")) : 1;

  // These four names are accepted without a lookup; another one must be found by tdesc_named_type
  // through the current feature. The check is made here because the register only takes the type's
  // name, and here the error can still give the line.
  if (std::strcmp(type, "int") != 0 && std::strcmp(type, "float") != 0 && std::strcmp(type, "code_ptr") != 0 &&
      std::strcmp(type, "data_ptr") != 0 && tdesc_named_type(data->current_feature, type) == nullptr)
    dorv_xml_error(parser, _("Register \"%s\" has unknown type \"%s\""), name, type);

  tdesc_create_reg(data->current_feature, name, regnum, save_restore, group, bitsize, type);
  data->next_regnum = regnum + 1;
}

void tdesc_start_union(dorv_xml_parser*, const dorv_xml_element*, void* user_data,
                       std::vector<dorv_xml_value>& attributes) {
  tdesc_parsing_data* data = state(user_data);
  data->current_union = init_composite_type(nullptr, TYPE_CODE_UNION);
  // Copied because the attribute value is freed as soon as this handler returns, while the type
  // lives on.
  TYPE_NAME(data->current_union) = xstrdup(text_of(attributes, "id"));
  tdesc_record_type(data->current_feature, data->current_union);
}

void tdesc_end_union(dorv_xml_parser*, const dorv_xml_element*, void* user_data, const char*) {
  type* u = state(user_data)->current_union;
  // A union with a vector member is itself a vector.
  for (int i = 0; i < TYPE_NFIELDS(u); i++)
    if (TYPE_VECTOR(TYPE_FIELD_TYPE(u, i))) {
      TYPE_FLAGS(u) |= TYPE_FLAG_VECTOR;
      break;
    }
}

void tdesc_start_field(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data,
                       std::vector<dorv_xml_value>& attributes) {
  tdesc_parsing_data* data = state(user_data);
  const char* name = text_of(attributes, "name");
  const char* type_name = text_of(attributes, "type");
  // Unlike a register, a field needs the type itself, so no name is accepted without being found.
  type* field_type = tdesc_named_type(data->current_feature, type_name);
  if (field_type == nullptr)
    dorv_xml_error(parser, _("Union field \"%s\" references undefined type \"%s\""), name, type_name);
  append_composite_type_field(data->current_union, xstrdup(name), field_type);
}

void tdesc_start_vector(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data,
                        std::vector<dorv_xml_value>& attributes) {
  tdesc_parsing_data* data = state(user_data);
  const char* id = text_of(attributes, "id");
  const char* type_name = text_of(attributes, "type");
  // The limit keeps the total size within an int. With elements of 4 bytes it is 2147483647 / 4 =
  // 536870911. Dividing avoids an overflowing product, and the max with 1 avoids a division by
  // zero for a type of length 0. It also makes the later cast of the count to int exact.
  ULONGEST count = number_of(attributes, "count");
  type* field_type = tdesc_named_type(data->current_feature, type_name);
  if (field_type == nullptr)
    dorv_xml_error(parser, _("Vector \"%s\" references undefined type \"%s\""), id, type_name);
  // A count whose vector would be empty or past the size of any type is refused.
  if (count == 0 || count > static_cast<ULONGEST>(INT_MAX) / static_cast<ULONGEST>(std::max(1, TYPE_LENGTH(field_type))))
    dorv_xml_error(parser, _("Vector \"%s\" has an invalid count %s"), id, std::to_string(count).c_str());
  type* vector = init_vector_type(field_type, static_cast<int>(count));
  TYPE_NAME(vector) = xstrdup(id);
  tdesc_record_type(data->current_feature, vector);
}

const dorv_xml_attribute field_attributes[] = {
    {"name", DORV_XML_AF_NONE, nullptr, nullptr},
    {"type", DORV_XML_AF_NONE, nullptr, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

// Repeatable but not optional, so a union must have at least one field.
const dorv_xml_element union_children[] = {
    {"field", field_attributes, nullptr, DORV_XML_EF_REPEATABLE, tdesc_start_field, nullptr},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

const dorv_xml_enum enum_yes_no[] = {
    {"yes", 1},
    {"no", 0},
    {nullptr, 0},
};

// The handlers here decide how a value is read back: entries with a conversion go through
// number_of, those with a null handler are plain text for text_of. Changing one side requires
// changing the other.
const dorv_xml_attribute reg_attributes[] = {
    {"name", DORV_XML_AF_NONE, nullptr, nullptr},
    {"bitsize", DORV_XML_AF_NONE, dorv_xml_parse_attr_ulongest, nullptr},
    {"regnum", DORV_XML_AF_OPTIONAL, dorv_xml_parse_attr_ulongest, nullptr},
    {"type", DORV_XML_AF_OPTIONAL, nullptr, nullptr},
    {"group", DORV_XML_AF_OPTIONAL, nullptr, nullptr},
    {"save-restore", DORV_XML_AF_OPTIONAL, dorv_xml_parse_attr_enum, enum_yes_no},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

const dorv_xml_attribute union_attributes[] = {
    {"id", DORV_XML_AF_NONE, nullptr, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

const dorv_xml_attribute vector_attributes[] = {
    {"id", DORV_XML_AF_NONE, nullptr, nullptr},
    {"type", DORV_XML_AF_NONE, nullptr, nullptr},
    {"count", DORV_XML_AF_NONE, dorv_xml_parse_attr_ulongest, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

const dorv_xml_attribute feature_attributes[] = {
    {"name", DORV_XML_AF_NONE, nullptr, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

// The table does not fix an order among the three. A <reg> before its type fails in
// tdesc_start_reg, where the type is not found. With no children listed for <reg>, a <description>
// inside it is skipped as unknown.
const dorv_xml_element feature_children[] = {
    {"reg", reg_attributes, nullptr, DORV_XML_EF_OPTIONAL | DORV_XML_EF_REPEATABLE, tdesc_start_reg, nullptr},
    {"union", union_attributes, union_children, DORV_XML_EF_OPTIONAL | DORV_XML_EF_REPEATABLE, tdesc_start_union,
     tdesc_end_union},
    {"vector", vector_attributes, nullptr, DORV_XML_EF_OPTIONAL | DORV_XML_EF_REPEATABLE, tdesc_start_vector,
     nullptr},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

const dorv_xml_attribute target_attributes[] = {
    {"version", DORV_XML_AF_NONE, nullptr, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

// The architecture may occur once at most and has only an end handler, since its content is its
// body text.
const dorv_xml_element target_children[] = {
    {"architecture", nullptr, nullptr, DORV_XML_EF_OPTIONAL, nullptr, tdesc_end_arch},
    {"feature", feature_attributes, feature_children, DORV_XML_EF_OPTIONAL | DORV_XML_EF_REPEATABLE,
     tdesc_start_feature, nullptr},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

const dorv_xml_element tdesc_elements[] = {
    {"target", target_attributes, target_children, DORV_XML_EF_NONE, tdesc_start_target, nullptr},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

struct xfree_deleter {
  void operator()(void* p) const { xfree(p); }
};
using unique_xmalloc_ptr = std::unique_ptr<char, xfree_deleter>;

// The include's href is passed on as the name of another features document of the same target. The
// text returned is freed by the XInclude code.
char* fetch_available_features_from_target(const char* name, void* baton) {
  return target_read_stralloc(static_cast<target_ops*>(baton), TARGET_OBJECT_FEATURES, name);
}

}  // namespace

const target_desc* tdesc_parse_xml(const char* document, xml_fetch_another* fetcher, void* fetcher_baton) {
  // Depth 0 marks the outermost document, whose DOCTYPE is kept for the second parse. The buffer
  // holds the expanded text until it has been compared, parsed and stored.
  unique_xmalloc_ptr expanded(xml_process_xincludes(_("target description"), document, fetcher, fetcher_baton, 0));
  if (expanded == nullptr) {
    warning(_("Could not load XML target description; ignoring"));
    return nullptr;
  }
  // Equal text gives the same pointer again, so callers share descriptions and must not free them.
  for (const cached_description& c : xml_cache)
    if (c.text == expanded.get()) return c.tdesc;

  // Owns the half-built description until the parse succeeds; on failure the early return frees
  // it. The parser works on the raw pointer meanwhile.
  std::unique_ptr<target_desc, void (*)(target_desc*)> result(allocate_target_description(), free_target_description);
  tdesc_parsing_data data;
  data.tdesc = result.get();
  cleanup* back_to = make_cleanup(null_cleanup, nullptr);
  dorv_xml_parser* parser = dorv_xml_create_parser_and_cleanup(_("target description"), tdesc_elements, &data);
  dorv_xml_use_dtd(parser, "dorv-target.dtd");
  int status = dorv_xml_parse(parser, expanded.get());
  // Frees the parser, whose user data points at the local block, before that block goes out of
  // scope.
  do_cleanups(back_to);
  if (status != 0) {
    warning(_("Could not load XML target description; ignoring"));
    return nullptr;
  }
  // Stored before the release, so that the description still has an owner if push_back throws.
  xml_cache.push_back({expanded.get(), result.get()});
  return result.release();
}

// Serves as the include fetcher and also as the plain file reader. A file that cannot be opened
// gives null without a warning, which is left to the caller; a read error warns here.
char* fetch_xml_from_file(const char* filename, void* baton) {
  const char* dirname = static_cast<const char*>(baton);
  // The baton is the directory of the top document and is passed down unchanged, so includes at
  // all depths are resolved against it, not against the document that names them.
  std::string path = dirname != nullptr && *dirname != '\0' ? std::string(dirname) + "/" + filename : filename;
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return nullptr;
  size_t buf_alloc = 4096;
  size_t len = 0;
  char* text = static_cast<char*>(xmalloc(buf_alloc));
  while (true) {
    // One byte is always held back for the terminating null. The first read asks for 4095 bytes;
    // if they all arrive, the buffer grows to 8192 and the next read asks for 4096.
    size_t bytes = fread(text + len, 1, buf_alloc - len - 1, file);
    if (ferror(file)) {
      warning(_("Read error from \"%s\""), filename);
      fclose(file);
      xfree(text);
      return nullptr;
    }
    len += bytes;
    // A short count is not used to detect the end. A file of exactly 4095 bytes takes a second
    // read, which returns 0 and sets the end flag.
    if (feof(file)) break;
    buf_alloc *= 2;
    text = static_cast<char*>(xrealloc(text, buf_alloc));
  }
  fclose(file);
  text[len] = '\0';
  return text;
}

const target_desc* file_read_description_xml(const char* filename) {
  // The null baton means that the name is used as given, relative to the current directory; only
  // includes get the directory computed below.
  unique_xmalloc_ptr text(fetch_xml_from_file(filename, nullptr));
  if (text == nullptr) {
    warning(_("Could not open \"%s\""), filename);
    return nullptr;
  }
  unique_xmalloc_ptr dirname(ldirname(filename));
  return tdesc_parse_xml(text.get(), fetch_xml_from_file, dirname.get());
}

const target_desc* target_read_description_xml(target_ops* ops) {
  unique_xmalloc_ptr text(target_read_stralloc(ops, TARGET_OBJECT_FEATURES, "target.xml"));
  // No warning is given here, unlike for a file the user named; the caller just gets null when
  // there is no text.
  if (text == nullptr) return nullptr;
  return tdesc_parse_xml(text.get(), fetch_available_features_from_target, ops);
}
