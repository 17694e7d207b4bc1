// The XML layer: documents described by tables of elements and attributes, parsed by
// expat with the element nesting, occurrence and attribute rules checked, every problem
// turned into one warning naming the document and its line. Also XInclude expansion,
// the built-in DTDs and text escaping.
#pragma once

#include <vector>

#include "dorv/shell/defs.h"
#include "support/xml_escape.h"

struct dorv_xml_parser;
struct dorv_xml_element;
struct dorv_xml_attribute;

// One attribute of a start tag, converted by its handler.
struct dorv_xml_value {
  const char* name;
  void* value;  // allocated; freed by the layer once the start handler returns
};

typedef void*(dorv_xml_attribute_handler)(dorv_xml_parser* parser, const dorv_xml_attribute* attribute,
                                          const char* value);
typedef void(dorv_xml_element_start_handler)(dorv_xml_parser* parser, const dorv_xml_element* element,
                                             void* user_data, std::vector<dorv_xml_value>& attributes);
typedef void(dorv_xml_element_end_handler)(dorv_xml_parser* parser, const dorv_xml_element* element,
                                           void* user_data, const char* body_text);

enum dorv_xml_element_flag {
  DORV_XML_EF_NONE = 0,
  DORV_XML_EF_OPTIONAL = 1 << 0,    // may be absent from its parent
  DORV_XML_EF_REPEATABLE = 1 << 1,  // may occur more than once
};

enum dorv_xml_attribute_flag {
  DORV_XML_AF_NONE = 0,
  DORV_XML_AF_OPTIONAL = 1 << 0,
};

struct dorv_xml_enum {
  const char* name;
  ULONGEST value;
};

// Tables end with an entry whose name is null.
struct dorv_xml_attribute {
  const char* name;
  int flags;
  dorv_xml_attribute_handler* handler;  // null: the value is a copy of the text
  const void* handler_data;
};

struct dorv_xml_element {
  const char* name;  // namespaced: the namespace URI, '!' and the local name
  const dorv_xml_attribute* attributes;
  const dorv_xml_element* children;
  int flags;
  dorv_xml_element_start_handler* start_handler;
  dorv_xml_element_end_handler* end_handler;
};

// A parser for one document, freed by a cleanup registered on the current chain.
dorv_xml_parser* dorv_xml_create_parser_and_cleanup(const char* name, const dorv_xml_element* elements,
                                                    void* user_data);
// Validates against the built-in DTD of that name.
void dorv_xml_use_dtd(dorv_xml_parser* parser, const char* dtd_name);
// 0 on success; -1 after a warning.
int dorv_xml_parse(dorv_xml_parser* parser, const char* buffer);

// For handlers: a document error at the current line.
[[noreturn]] void dorv_xml_error(dorv_xml_parser* parser, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);
void dorv_xml_debug(dorv_xml_parser* parser, const char* format, ...) ATTRIBUTE_PRINTF(2, 3);

ULONGEST dorv_xml_parse_ulongest(dorv_xml_parser* parser, const char* value);
// Attribute handlers: an allocated ULONGEST.
void* dorv_xml_parse_attr_ulongest(dorv_xml_parser* parser, const dorv_xml_attribute* attribute, const char* value);
void* dorv_xml_parse_attr_enum(dorv_xml_parser* parser, const dorv_xml_attribute* attribute, const char* value);

// Reads another document by name: newly allocated text, or null.
typedef char*(xml_fetch_another)(const char* href, void* baton);

// The text with every XInclude expanded (newly allocated), or null after a warning.
char* xml_process_xincludes(const char* name, const char* text, xml_fetch_another* fetcher, void* fetcher_baton,
                            int depth);

// The built-in documents (the DTDs).
const char* fetch_xml_builtin(const char* filename);
LONGEST xml_builtin_xfer_partial(const char* filename, unsigned char* readbuf, const unsigned char* writebuf,
                                 ULONGEST offset, LONGEST len);

extern int debug_xml;
