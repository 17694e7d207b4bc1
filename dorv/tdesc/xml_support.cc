// The XML layer over expat. Handlers run under a catcher: a failure is kept as the
// parser's pending error and expat is stopped, so that nothing unwinds through expat;
// the parse then turns the pending error into one warning.
#include "dorv/tdesc/xml_support.h"

#include <expat.h>
#include <strings.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Drives expat from tables of elements and attributes, checks nesting and occurrence itself, and
// passes converted values and trimmed body text to the callbacks in the tables. A stack of scopes
// carries the state from a start tag to its end tag. A caller creates a parser, may attach a
// built-in DTD, then parses one whole document; the cleanup chain frees the parser. XInclude
// expansion runs on the same machinery, copying markup it does not know to an output string and
// recursing for an include. The flag here switches on the trace messages of all these steps.
int debug_xml = 0;

namespace {

// One open element, plus one for the document level.
struct scope_level {
  // Null means that nothing inside is known: find_element then returns -1 and end_element_1 skips
  // its check for required elements.
  const dorv_xml_element* elements;  // those allowed inside
  const dorv_xml_element* element;   // null at the document level and for unknown elements
  unsigned int seen = 0;             // bit n: the n-th allowed element has occurred
  std::unique_ptr<std::string> body;
};

}  // namespace

struct dorv_xml_parser {
  XML_Parser expat_parser = nullptr;
  const char* name;
  void* user_data;
  // The document level stays at the bottom, so the back exists in all handlers; the push in
  // start_element_1 is undone by the pop in end_element_1.
  std::vector<scope_level> scopes;
  // The pending error; its message is kept here, past later throws.
  return_reason error_reason = REASON_NONE;
  errors error_kind = ERROR_NONE;
  std::string error_message;
  int last_line = 0;
  // Stands in for the system id when expat asks for a foreign DTD, which it does with a null one.
  const char* dtd_name = nullptr;
  bool is_xinclude = false;
};

namespace {

const int max_xinclude_depth = 30;
const char xinclude_include[] = "http://www.w3.org/2001/XInclude!include";

bool error_pending(const dorv_xml_parser* parser) { return parser->error_reason != REASON_NONE; }

// Runs one handler step; a failure becomes the pending error and stops expat for good.
template <typename Body>
void run_handler(dorv_xml_parser* parser, Body&& body) {
  // All kinds of failure are caught here, since expat is C code with its own state on the stack.
  // The message is copied because the exception's text may not outlive the next throw. XML_FALSE
  // makes the stop final: the parse cannot be resumed.
  dorv_exception e = try_catch(RETURN_MASK_ALL, body);
  if (e.reason == REASON_NONE) return;
  parser->error_reason = e.reason;
  parser->error_kind = e.error;
  parser->error_message = e.message != nullptr ? e.message : "";
  XML_StopParser(parser->expat_parser, XML_FALSE);
}

// The n-th entry of the table whose name is NAME, or -1.
int find_element(const dorv_xml_element* elements, const char* name) {
  if (elements == nullptr) return -1;
  for (int n = 0; elements[n].name != nullptr; n++)
    if (std::strcmp(elements[n].name, name) == 0) return n;
  return -1;
}

const char* find_attribute(const XML_Char** attrs, const char* name) {
  for (const XML_Char** p = attrs; *p != nullptr; p += 2)
    if (std::strcmp(p[0], name) == 0) return p[1];
  return nullptr;
}

void start_element_1(dorv_xml_parser* parser, const XML_Char* name, const XML_Char** attrs) {
  // Pushed before anything can return early, so that unknown elements also have a scope for
  // end_element_1 to pop. The empty emplace_back value-initializes it, leaving both table pointers
  // null. It may also move the vector's storage, which is why the outer scope is reached by index
  // and not through a reference taken earlier.
  parser->scopes.emplace_back();
  dorv_xml_debug(parser, _("Entering element <%s>"), name);

  // The enclosing scope: the new one is at the back.
  size_t outer_index = parser->scopes.size() - 2;
  const dorv_xml_element* allowed = parser->scopes[outer_index].elements;
  int n = find_element(allowed, name);
  if (n < 0) {
    if (parser->is_xinclude) {
      // Copied to the output as it stands; known elements inside still count.
      XML_DefaultCurrent(parser->expat_parser);
      // Handing down the same table lets an include be found at any depth below unknown markup. In
      // a normal parse the pointer stays null instead, so the whole subtree of an unknown element
      // is ignored.
      parser->scopes.back().elements = allowed;
    } else {
      dorv_xml_debug(parser, _("Element <%s> unknown"), name);
    }
    return;
  }
  const dorv_xml_element* element = &allowed[n];
  // The third entry of a table has n = 2 and so bit 4. The bit is tested here for a second
  // occurrence and in end_element_1 for a missing one, so both must number the same table.
  unsigned int bit = 1u << n;
  if (!(element->flags & DORV_XML_EF_REPEATABLE) && (parser->scopes[outer_index].seen & bit))
    dorv_xml_error(parser, _("Element <%s> only expected once"), element->name);
  parser->scopes[outer_index].seen |= bit;

  // Filled in the order of the attribute table, not of the document, and an absent optional
  // attribute leaves no entry. A handler may therefore use a fixed index only if the table entries
  // before it are required.
  std::vector<dorv_xml_value> values;
  // Declared after the vector, so it is destroyed first, while the values can still be walked. It
  // runs on each way out of the function; attribute handlers must return memory that xfree
  // accepts, and start handlers must copy what they want to keep.
  struct free_values {
    std::vector<dorv_xml_value>& v;
    ~free_values() {
      for (dorv_xml_value& value : v) xfree(value.value);
    }
  } release{values};
  for (const dorv_xml_attribute* attribute = element->attributes; attribute != nullptr && attribute->name != nullptr;
       attribute++) {
    const char* value = find_attribute(attrs, attribute->name);
    // Defaults from the DTD are already among the attributes expat passes, so a required one that
    // the DTD supplies is not missed here.
    if (value == nullptr) {
      if (attribute->flags & DORV_XML_AF_OPTIONAL) continue;
      dorv_xml_error(parser, _("Required attribute \"%s\" of <%s> not specified"), attribute->name, element->name);
    }
    dorv_xml_debug(parser, _("Parsing attribute %s=\"%s\""), attribute->name, value);
    void* parsed = attribute->handler != nullptr ? attribute->handler(parser, attribute, value) : xstrdup(value);
    values.push_back({attribute->name, parsed});
  }
  // The search for unknown attributes only feeds the trace, so it is skipped when tracing is off;
  // such attributes are otherwise ignored silently.
  if (debug_xml) {
    for (const XML_Char** p = attrs; *p != nullptr; p += 2) {
      bool known = false;
      for (const dorv_xml_attribute* attribute = element->attributes;
           attribute != nullptr && attribute->name != nullptr; attribute++)
        if (std::strcmp(attribute->name, p[0]) == 0) known = true;
      if (!known) dorv_xml_debug(parser, _("Ignoring unknown attribute %s"), p[0]);
    }
  }
  if (element->start_handler != nullptr) element->start_handler(parser, element, parser->user_data, values);

  parser->scopes.back().elements = element->children;
  parser->scopes.back().element = element;
}

void end_element_1(dorv_xml_parser* parser, const XML_Char* name) {
  dorv_xml_debug(parser, _("Leaving element <%s>"), name);
  scope_level& scope = parser->scopes.back();
  // Children are checked before the end handler runs, so that handler can count on the required
  // ones. A <union> closed without a <field> has bit 0 clear and fails here.
  if (scope.elements != nullptr)
    for (int n = 0; scope.elements[n].name != nullptr; n++)
      if (!(scope.seen & (1u << n)) && !(scope.elements[n].flags & DORV_XML_EF_OPTIONAL))
        dorv_xml_error(parser, _("Required element <%s> is missing"), scope.elements[n].name);

  if (scope.element == nullptr) {
    if (parser->is_xinclude) XML_DefaultCurrent(parser->expat_parser);
  } else if (scope.element->end_handler != nullptr) {
    // Trimming works on a copy, the tail first. For "\n abc \n" the last nonblank is at 4, so five
    // characters stay, and the first is at 2, giving "abc". Text of blanks alone shrinks to an
    // empty string. The pointer handed over is good only during the end handler.
    std::string body = scope.body != nullptr ? *scope.body : std::string();
    const char* blanks = " \t\n\v\f\r";
    size_t last = body.find_last_not_of(blanks);
    body.resize(last == std::string::npos ? 0 : last + 1);
    size_t first = body.find_first_not_of(blanks);
    const char* text = body.c_str() + (first == std::string::npos ? body.size() : first);
    scope.element->end_handler(parser, scope.element, parser->user_data, text);
  }
  parser->scopes.pop_back();
}

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* parser = static_cast<dorv_xml_parser*>(data);
  // Expat may still deliver an event after being stopped, such as the end of an empty element.
  // Ignoring it keeps the first error and leaves the half-updated scopes alone.
  if (error_pending(parser)) return;
  run_handler(parser, [&] { start_element_1(parser, name, attrs); });
}

void XMLCALL end_element(void* data, const XML_Char* name) {
  auto* parser = static_cast<dorv_xml_parser*>(data);
  if (error_pending(parser)) return;
  run_handler(parser, [&] { end_element_1(parser, name); });
}

void XMLCALL character_data(void* data, const XML_Char* s, int len) {
  auto* parser = static_cast<dorv_xml_parser*>(data);
  if (error_pending(parser)) return;
  // Expat may split one run of text over several calls, so the pieces are appended. Text before
  // and after a child element ends up joined in the parent's body.
  scope_level& scope = parser->scopes.back();
  if (scope.body == nullptr) scope.body = std::make_unique<std::string>();
  scope.body->append(s, static_cast<size_t>(len));
}

void free_parser(void* arg) {
  auto* parser = static_cast<dorv_xml_parser*>(arg);
  if (parser->expat_parser != nullptr) XML_ParserFree(parser->expat_parser);
  delete parser;
}

// DTDs and the entities they name come from the built-in documents only.
int XMLCALL fetch_external_entity(XML_Parser expat_parser, const XML_Char* context, const XML_Char*,
                                  const XML_Char* system_id, const XML_Char*) {
  auto* parser = static_cast<dorv_xml_parser*>(XML_GetUserData(expat_parser));
  // A reference inside a DTD, such as the one to xinclude.dtd, comes back here too, because the
  // entity parser inherits this handler and the user data.
  const char* text = fetch_xml_builtin(system_id != nullptr ? system_id : parser->dtd_name);
  // XML_STATUS_ERROR is zero, and a zero result from this callback makes expat fail the parse that
  // made the reference.
  if (text == nullptr) return XML_STATUS_ERROR;
  XML_Parser entity_parser = XML_ExternalEntityParserCreate(expat_parser, context, nullptr);
  if (entity_parser == nullptr) return XML_STATUS_ERROR;
  // The entity parser starts with the handlers of its parent. They are cleared so that the DTD's
  // text is neither taken for document content nor copied into the XInclude output.
  XML_SetElementHandler(entity_parser, nullptr, nullptr);
  XML_SetCharacterDataHandler(entity_parser, nullptr);
  XML_SetDefaultHandler(entity_parser, nullptr);
  XML_SetXmlDeclHandler(entity_parser, nullptr);
  XML_SetDoctypeDeclHandler(entity_parser, nullptr, nullptr);
  XML_Status status = XML_Parse(entity_parser, text, static_cast<int>(std::strlen(text)), 1);
  XML_ParserFree(entity_parser);
  return status;
}

}  // namespace

dorv_xml_parser* dorv_xml_create_parser_and_cleanup(const char* name, const dorv_xml_element* elements,
                                                    void* user_data) {
  // This form of new leaves the name and user data unset, so both are filled in at once. The name
  // is not copied and must outlive the parser.
  auto* parser = new dorv_xml_parser;
  parser->name = name;
  parser->user_data = user_data;
  // The separator has to be the one used in the element tables: with '!', an include arrives as
  // namespace, '!' and "include". Names without a namespace arrive unchanged.
  parser->expat_parser = XML_ParserCreateNS(nullptr, '!');
  if (parser->expat_parser == nullptr) {
    delete parser;
    nomem(0);
  }
  XML_SetUserData(parser->expat_parser, parser);
  XML_SetElementHandler(parser->expat_parser, start_element, end_element);
  XML_SetCharacterDataHandler(parser->expat_parser, character_data);
  // The document level allows the root elements of the caller's table, so the root is checked by
  // the same code as nested elements.
  parser->scopes.emplace_back();
  parser->scopes.back().elements = elements;
  make_cleanup(free_parser, parser);
  return parser;
}

void dorv_xml_use_dtd(dorv_xml_parser* parser, const char* dtd_name) {
  // Names come from the program and not from the document, hence an internal error. Checking now
  // also ensures that the later lookup by dtd_name succeeds.
  if (fetch_xml_builtin(dtd_name) == nullptr)
    internal_error(__FILE__, __LINE__, _("could not locate built-in DTD %s"), dtd_name);
  parser->dtd_name = dtd_name;
  XML_SetParamEntityParsing(parser->expat_parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
  XML_SetExternalEntityRefHandler(parser->expat_parser, fetch_external_entity);
  // Makes expat ask for a DTD even if the document has no DOCTYPE. This must come before parsing
  // starts. Expat does not validate; what the DTD adds is chiefly attribute defaults, while the
  // tables do the checking.
  XML_Error err = XML_UseForeignDTD(parser->expat_parser, XML_TRUE);
  if (err != XML_ERROR_NONE)
    internal_error(__FILE__, __LINE__, _("XML_UseForeignDTD failed: %s"), XML_ErrorString(err));
}

int dorv_xml_parse(dorv_xml_parser* parser, const char* buffer) {
  dorv_xml_debug(parser, _("Starting:\n%s"), buffer);
  // The final 1 says that the buffer is the whole document, so a parser serves for one call only.
  // Pending errors are looked at as well as the status, since a handler's failure is recorded
  // outside expat.
  XML_Status status = XML_Parse(parser->expat_parser, buffer, static_cast<int>(std::strlen(buffer)), 1);
  if (status == XML_STATUS_OK && !error_pending(parser)) return 0;

  std::string message;
  // Only an error raised for the document has a message meant for this warning; otherwise expat's
  // own text for its error code is used.
  if (parser->error_reason == REASON_ERROR && parser->error_kind == ERROR_XML_PARSE) {
    message = parser->error_message;
  } else {
    message = XML_ErrorString(XML_GetErrorCode(parser->expat_parser));
  }
  if (parser->last_line != 0)
    warning(_("while parsing %s (at line %d): %s"), parser->name, parser->last_line, message.c_str());
  else
    warning(_("while parsing %s: %s"), parser->name, message.c_str());
  return -1;
}

void dorv_xml_error(dorv_xml_parser* parser, const char* format, ...) {
  // Taken before the throw, while expat still stands at the event being handled. It is the only
  // place that sets last_line, so a zero there means that no handler reported a document error.
  parser->last_line = static_cast<int>(XML_GetCurrentLineNumber(parser->expat_parser));
  va_list ap;
  va_start(ap, format);
  throw_verror(ERROR_XML_PARSE, format, ap);
}

void dorv_xml_debug(dorv_xml_parser* parser, const char* format, ...) {
  if (!debug_xml) return;
  va_list ap;
  va_start(ap, format);
  char* message = xstrvprintf(format, ap);
  va_end(ap);
  int line = static_cast<int>(XML_GetCurrentLineNumber(parser->expat_parser));
  if (line != 0)
    fprintf_unfiltered(dorv_stderr, "%s (line %d): %s\n", parser->name, line, message);
  else
    fprintf_unfiltered(dorv_stderr, "%s: %s\n", parser->name, message);
  xfree(message);
}

namespace {

// C notation, the whole text, nothing after the number; false for an empty text.
bool parse_ulongest_text(const char* value, ULONGEST* result) {
  if (*value == '\0') return false;
  const char* end;
  *result = strtoulst(value, &end, 0);
  return *end == '\0';
}

// Numbers go on the heap because an attribute value is a single pointer that start_element_1 later
// releases with xfree.
void* allocated_ulongest(ULONGEST value) {
  auto* p = static_cast<ULONGEST*>(xmalloc(sizeof(ULONGEST)));
  *p = value;
  return p;
}

}  // namespace

ULONGEST dorv_xml_parse_ulongest(dorv_xml_parser* parser, const char* value) {
  ULONGEST result;
  if (!parse_ulongest_text(value, &result)) dorv_xml_error(parser, _("Can't convert \"%s\" to an integer"), value);
  return result;
}

void* dorv_xml_parse_attr_ulongest(dorv_xml_parser* parser, const dorv_xml_attribute* attribute, const char* value) {
  ULONGEST result;
  if (!parse_ulongest_text(value, &result))
    dorv_xml_error(parser, _("Can't convert %s=\"%s\" to an integer"), attribute->name, value);
  return allocated_ulongest(result);
}

// The handler data must be a table ended by a null name. Case is ignored, so "YES" matches "yes",
// and the result has the same form as a parsed number, so readers need not tell them apart.
void* dorv_xml_parse_attr_enum(dorv_xml_parser* parser, const dorv_xml_attribute* attribute, const char* value) {
  for (auto* e = static_cast<const dorv_xml_enum*>(attribute->handler_data); e->name != nullptr; e++)
    if (strcasecmp(e->name, value) == 0) return allocated_ulongest(e->value);
  dorv_xml_error(parser, _("Unknown attribute value %s=\"%s\""), attribute->name, value);
}

// XInclude expansion: the document is copied through expat's default handler, and each
// include element is replaced by the expanded document it names.
namespace {

struct xinclude_parsing_data {
  std::string output;
  int skip_depth = 0;  // above 0: text is dropped (an include's content, an included DOCTYPE)
  int include_depth;
  xml_fetch_another* fetcher;
  void* fetcher_baton;
};

void xinclude_start_include(dorv_xml_parser* parser, const dorv_xml_element*, void* user_data,
                            std::vector<dorv_xml_value>& attributes) {
  auto* data = static_cast<xinclude_parsing_data*>(user_data);
  // Index 0 is href, since it is the first entry of xinclude_attributes and is required.
  const char* href = static_cast<const char*>(attributes[0].value);
  dorv_xml_debug(parser, _("Processing XInclude of \"%s\""), href);
  // Stops documents that include each other in a circle. The top document has depth 0, so includes
  // are still followed from depth 30, and one met at depth 31 is refused.
  if (data->include_depth > max_xinclude_depth)
    dorv_xml_error(parser, _("Maximum XInclude depth (%d) exceeded"), max_xinclude_depth);
  std::unique_ptr<char, void (*)(void*)> text(data->fetcher(href, data->fetcher_baton), xfree);
  if (text == nullptr) dorv_xml_error(parser, _("Could not load XML document \"%s\""), href);
  // The included text is expanded completely before it is inserted, with the same fetcher and
  // baton. A failure inside has already given its own warning; the error raised below then makes
  // the outer document fail as well.
  std::unique_ptr<char, void (*)(void*)> expanded(
      xml_process_xincludes(parser->name, text.get(), data->fetcher, data->fetcher_baton, data->include_depth + 1),
      xfree);
  if (expanded == nullptr) dorv_xml_error(parser, _("Parsing \"%s\" failed"), href);
  data->output += expanded.get();
  // Raised after the expansion is appended, so that only the include's own content and end tag are
  // dropped. It is a depth and not a flag; xinclude_end_include takes it back.
  data->skip_depth++;
}

void xinclude_end_include(dorv_xml_parser* parser, const dorv_xml_element*, void*, const char*) {
  auto* data = static_cast<xinclude_parsing_data*>(parser->user_data);
  data->skip_depth--;
}

// Receives whatever has no handler of its own, such as text and comments, and also the tags passed
// on by XML_DefaultCurrent. The output thus keeps the document's own spelling.
void XMLCALL xinclude_default(void* user_data, const XML_Char* s, int len) {
  auto* parser = static_cast<dorv_xml_parser*>(user_data);
  auto* data = static_cast<xinclude_parsing_data*>(parser->user_data);
  if (error_pending(parser) || data->skip_depth > 0) return;
  data->output.append(s, static_cast<size_t>(len));
}

void XMLCALL xinclude_start_doctype(void* user_data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* parser = static_cast<dorv_xml_parser*>(user_data);
  static_cast<xinclude_parsing_data*>(parser->user_data)->skip_depth++;
}

void XMLCALL xinclude_end_doctype(void* user_data) {
  auto* parser = static_cast<dorv_xml_parser*>(user_data);
  static_cast<xinclude_parsing_data*>(parser->user_data)->skip_depth--;
}

// Having a handler is what matters: without one, expat would pass the declaration to the default
// handler, and a copy in the middle of a document would not be well formed.
void XMLCALL xinclude_xml_decl(void*, const XML_Char*, const XML_Char*, int) {
  // The declaration is dropped: the expanded text is not a file of its own.
}

const dorv_xml_attribute xinclude_attributes[] = {
    {"href", DORV_XML_AF_NONE, nullptr, nullptr},
    {nullptr, DORV_XML_AF_NONE, nullptr, nullptr},
};

// Optional and repeatable, because this table is applied again in each unknown element, and most
// of those hold no include. The null children table keeps an include nested in another's content
// from being expanded.
const dorv_xml_element xinclude_elements[] = {
    {xinclude_include, xinclude_attributes, nullptr, DORV_XML_EF_REPEATABLE | DORV_XML_EF_OPTIONAL,
     xinclude_start_include, xinclude_end_include},
    {nullptr, nullptr, nullptr, DORV_XML_EF_NONE, nullptr, nullptr},
};

}  // namespace

char* xml_process_xincludes(const char* name, const char* text, xml_fetch_another* fetcher, void* fetcher_baton,
                            int depth) {
  xinclude_parsing_data data;
  data.include_depth = depth;
  data.fetcher = fetcher;
  data.fetcher_baton = fetcher_baton;

  // Marks the place in the cleanup chain to which do_cleanups returns, so that the parser is freed
  // here without running the caller's cleanups.
  cleanup* back_to = make_cleanup(null_cleanup, nullptr);
  dorv_xml_parser* parser = dorv_xml_create_parser_and_cleanup(name, xinclude_elements, &data);
  parser->is_xinclude = true;
  // With no handler for text, expat sends it to the default handler, which copies it. Setting a
  // default handler this way also leaves references to internal entities unexpanded, for the later
  // parse to resolve.
  XML_SetCharacterDataHandler(parser->expat_parser, nullptr);
  XML_SetDefaultHandler(parser->expat_parser, xinclude_default);
  XML_SetXmlDeclHandler(parser->expat_parser, xinclude_xml_decl);
  // Only the outermost DOCTYPE may stay in the result, so at depth 0 it is copied, and in included
  // documents it is skipped from start to end.
  if (depth > 0) XML_SetDoctypeDeclHandler(parser->expat_parser, xinclude_start_doctype, xinclude_end_doctype);
  dorv_xml_use_dtd(parser, "xinclude.dtd");

  char* result = nullptr;
  if (dorv_xml_parse(parser, text) == 0) {
    result = xstrdup(data.output.c_str());
    if (depth == 0) dorv_xml_debug(parser, _("XInclude processing succeeded."));
  }
  do_cleanups(back_to);
  return result;
}

LONGEST xml_builtin_xfer_partial(const char* filename, unsigned char* readbuf, const unsigned char* writebuf,
                                 ULONGEST offset, LONGEST len) {
  dorv_assert(readbuf != NULL && writebuf == NULL);
  dorv_assert(filename != NULL);
  const char* buf = fetch_xml_builtin(filename);
  if (buf == nullptr) return -1;
  ULONGEST size = std::strlen(buf);
  // This test comes before the subtraction below, which is unsigned and would wrap. Zero tells the
  // reader that it is at the end, while -1 means an unknown name.
  if (offset >= size) return 0;
  // For a text of 100 bytes, offset 90 and room for 64, the count is 10; the next read at offset
  // 100 returns 0. No terminating null is copied.
  LONGEST count = static_cast<LONGEST>(size - offset) < len ? static_cast<LONGEST>(size - offset) : len;
  std::memcpy(readbuf, buf + offset, static_cast<size_t>(count));
  return count;
}

namespace {
void show_debug_xml(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("XML debugging is %s.\n"), value);
}
}  // namespace

void _initialize_xml_support() {
  add_setshow_boolean_cmd("xml", class_internals, &debug_xml, _("Set XML parser debugging."),
                          _("Show XML parser debugging."),
                          _("When set, debugging messages for XML parsers are displayed."), nullptr, show_debug_xml,
                          &setdebuglist, &showdebuglist);
}
