// Reading a memory map: <memory-map> holds <memory> elements with start, length and type;
// a flash range gives its erase-block size in a <property name="blocksize">.
#include "dorv/tdesc/memory_map.h"

#include <cstring>
#include <memory>

#include "dorv/errors/exceptions.h"
#include "dorv/tdesc/xml_support.h"
#include "dorv/text/utils.h"

namespace {

struct memory_map_parsing_data {
  std::vector<mem_region>* memory_map;
  char property_name[32];
};

ULONGEST attribute_number(const std::vector<dorv_xml_value>& attributes, size_t n) {
  return *static_cast<ULONGEST*>(attributes[n].value);
}

void memory_map_start_memory(dorv_xml_parser*, const dorv_xml_element*, void* user_data,
                             std::vector<dorv_xml_value>& attributes) {
  auto* data = static_cast<memory_map_parsing_data*>(user_data);
  mem_region region;
  mem_region_init(&region);
  ULONGEST start = attribute_number(attributes, 0);
  region.lo = static_cast<CORE_ADDR>(start);
  region.hi = static_cast<CORE_ADDR>(start + attribute_number(attributes, 1));
  region.attrib.mode = static_cast<mem_access_mode>(attribute_number(attributes, 2));
  data->memory_map->push_back(region);
}

void memory_map_end_memory(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data, const char*) {
  auto* data = static_cast<memory_map_parsing_data*>(user_data);
  const mem_region& region = data->memory_map->back();
  // Erase blocks are counted in whole positive sizes; 0 or a size past int is none.
  if (region.attrib.mode == MEM_FLASH && region.attrib.blocksize <= 0)
    dorv_xml_error(parser, _("Flash block size is not set"));
}

void memory_map_start_property(dorv_xml_parser*, const dorv_xml_element*, void* user_data,
                               std::vector<dorv_xml_value>& attributes) {
  auto* data = static_cast<memory_map_parsing_data*>(user_data);
  const char* name = static_cast<const char*>(attributes[0].value);
  std::strncpy(data->property_name, name, sizeof data->property_name - 1);
  data->property_name[sizeof data->property_name - 1] = '\0';
}

void memory_map_end_property(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data,
                             const char* body_text) {
  auto* data = static_cast<memory_map_parsing_data*>(user_data);
  if (std::strcmp(data->property_name, "blocksize") == 0)
    data->memory_map->back().attrib.blocksize = static_cast<int>(dorv_xml_parse_ulongest(parser, body_text));
  else
    dorv_xml_debug(parser, _("Unknown property \"%s\""), data->property_name);
}

const dorv_xml_attribute property_attributes[] = {
    {"name", DORV_XML_AF_NONE, nullptr, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

const dorv_xml_element memory_children[] = {
    {"property", property_attributes, nullptr, DORV_XML_EF_REPEATABLE | DORV_XML_EF_OPTIONAL,
     memory_map_start_property, memory_map_end_property},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

const dorv_xml_enum memory_type_enum[] = {
    {"ram", MEM_RW},
    {"rom", MEM_RO},
    {"flash", MEM_FLASH},
    {nullptr, 0},
};

const dorv_xml_attribute memory_attributes[] = {
    {"start", DORV_XML_AF_NONE, dorv_xml_parse_attr_ulongest, nullptr},
    {"length", DORV_XML_AF_NONE, dorv_xml_parse_attr_ulongest, nullptr},
    {"type", DORV_XML_AF_NONE, dorv_xml_parse_attr_enum, memory_type_enum},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

const dorv_xml_element memory_map_children[] = {
    {"memory", memory_attributes, memory_children, DORV_XML_EF_REPEATABLE, memory_map_start_memory,
     memory_map_end_memory},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

const dorv_xml_element memory_map_elements[] = {
    {"memory-map", nullptr, memory_map_children, DORV_XML_EF_NONE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

}  // namespace

std::vector<mem_region>* parse_memory_map(const char* memory_map) {
  auto result = std::make_unique<std::vector<mem_region>>();
  memory_map_parsing_data data{};
  data.memory_map = result.get();

  cleanup* back_to = make_cleanup(null_cleanup, nullptr);
  dorv_xml_parser* parser = dorv_xml_create_parser_and_cleanup(_("target memory map"), memory_map_elements, &data);
  int status = dorv_xml_parse(parser, memory_map);
  do_cleanups(back_to);
  return status == 0 ? result.release() : nullptr;
}
