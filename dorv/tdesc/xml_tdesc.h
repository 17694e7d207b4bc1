// Target descriptions written in XML, read from a file or from the target; each one
// built is kept, keyed by its expanded text, for the life of the debugger.
#pragma once

#include "dorv/tdesc/xml_support.h"

struct target_desc;
struct target_ops;

// The description, or null after a warning.
const target_desc* tdesc_parse_xml(const char* document, xml_fetch_another* fetcher, void* fetcher_baton);
const target_desc* file_read_description_xml(const char* filename);
const target_desc* target_read_description_xml(target_ops* ops);
// The file's contents (newly allocated), or null; the baton is the directory names are
// relative to, or null.
char* fetch_xml_from_file(const char* filename, void* baton);
