// The XML layer over a small document kind of its own: element and attribute rules,
// integer and enumeration attributes, the warning of a failed parse, XInclude expansion,
// the built-in documents and text escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "dorv/errors/exceptions.h"
#include "dorv/tdesc/xml_support.h"
#include "dorv/tests/test_env.h"
#include "dorv/text/utils.h"

namespace {

using ixo::dorv::test::reset_output;
using ixo::dorv::test::take_stderr;

// <shelf> holds one required <label> and any number of <book size=N kind=K>; what the
// handlers saw is written to the log.
struct shelf_log {
  // Handlers append in document order, so a failed parse still shows how far it got.
  std::string text;
};

// The type behind each value pointer depends on the attribute's parse handler: title has none and
// arrives as a plain string, while the other two arrive as ULONGEST. An optional attribute that is
// absent has no entry in the list.
void start_book(dorv_xml_parser*, const dorv_xml_element*, void* user_data, std::vector<dorv_xml_value>& values) {
  auto* log = static_cast<shelf_log*>(user_data);
  for (const dorv_xml_value& v : values) {
    if (std::strcmp(v.name, "title") == 0)
      log->text += std::string("title=") + static_cast<const char*>(v.value) + " ";
    else
      log->text += std::string(v.name) + "=" + std::to_string(*static_cast<ULONGEST*>(v.value)) + " ";
  }
}

// The body comes with surrounding white space already removed: "  Poems \n" is logged as
// label[Poems].
void end_label(dorv_xml_parser*, const dorv_xml_element*, void* user_data, const char* body) {
  static_cast<shelf_log*>(user_data)->text += std::string("label[") + body + "] ";
}

// The null name ends the table. Names match without regard to case, so 'CLOTH' gives 2.
const dorv_xml_enum kinds[] = {{"paper", 1}, {"cloth", 2}, {nullptr, 0}};

const dorv_xml_attribute book_attributes[] = {
    {"size", DORV_XML_AF_NONE, dorv_xml_parse_attr_ulongest, nullptr},
    {"kind", DORV_XML_AF_OPTIONAL, dorv_xml_parse_attr_enum, kinds},
    {"title", DORV_XML_AF_OPTIONAL, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Without flags an element must appear exactly once, which makes a missing or second label an
// error. Book carries both flags, so zero or more are accepted.
const dorv_xml_element shelf_children[] = {
    {"label", nullptr, nullptr, DORV_XML_EF_NONE, nullptr, end_label},
    {"book", book_attributes, nullptr, DORV_XML_EF_OPTIONAL | DORV_XML_EF_REPEATABLE, start_book, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr},
};

const dorv_xml_element shelf_elements[] = {
    {"shelf", nullptr, shelf_children, DORV_XML_EF_NONE, nullptr, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr},
};

struct parse_result {
  int status;
  std::string log;
  std::string err;
};

parse_result parse_shelf(const char* text) {
  reset_output();
  shelf_log log;
  // A do-nothing cleanup marks a place in the chain; do_cleanups unwinds to it and so releases the
  // parser.
  cleanup* back_to = make_cleanup(null_cleanup, nullptr);
  // The log's address is what the handlers get as user_data, so the log has to outlive the parser.
  dorv_xml_parser* parser = dorv_xml_create_parser_and_cleanup("shelf", shelf_elements, &log);
  int status = dorv_xml_parse(parser, text);
  do_cleanups(back_to);
  return {status, log.text, take_stderr()};
}

TEST(XmlLayer, ElementsAndAttributes) {
  struct Case {
    const char* text;
    int status;
    const char* log;
    const char* err;
  };
  const Case cases[] = {
      {"<shelf><label>  Poems \n</label><book size='0x10' kind='CLOTH' title='a&amp;b'/><book size='012'/></shelf>",
       0, "label[Poems] size=16 kind=2 title=a&b size=10 ", ""},
      // Unknown elements are skipped with all they hold; unknown attributes too.
      {"<shelf><box><label>x</label></box><label/><book size='1' colour='red'/></shelf>", 0, "label[] size=1 ", ""},
      {"<shelf>\n<label/>\n<book kind='paper'/></shelf>", -1, "label[] ",
       "warning: while parsing shelf (at line 3): Required attribute \"size\" of <book> not specified\n"},
      {"<shelf><label/><label/></shelf>", -1, "label[] ",
       "warning: while parsing shelf (at line 1): Element <label> only expected once\n"},
      {"<shelf>\n<book size='1'/>\n</shelf>", -1, "size=1 ",
       "warning: while parsing shelf (at line 3): Required element <label> is missing\n"},
      {"<shelf><label/><book size='12ab'/></shelf>", -1, "label[] ",
       "warning: while parsing shelf (at line 1): Can't convert size=\"12ab\" to an integer\n"},
      {"<shelf><label/><book size=''/></shelf>", -1, "label[] ",
       "warning: while parsing shelf (at line 1): Can't convert size=\"\" to an integer\n"},
      {"<shelf><label/><book size='1' kind='vellum'/></shelf>", -1, "label[] ",
       "warning: while parsing shelf (at line 1): Unknown attribute value kind=\"vellum\"\n"},
      // A document that is not well-formed: expat's own words.
      {"<shelf><label></shelf>", -1, "", "warning: while parsing shelf: mismatched tag\n"},
      // Another root: nothing of it is read, and nothing is missing.
      {"<cupboard><shelf/></cupboard>", 0, "", ""},
  };
  for (const Case& c : cases) {
    parse_result r = parse_shelf(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.log, c.log) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
  }
}

TEST(XmlLayer, DebuggingTracesTheParse) {
  debug_xml = 1;
  parse_result r = parse_shelf("<shelf><box/><label/><book size='1' colour='red'/></shelf>");
  // The flag is global, so it is lowered before the checks to keep the trace out of other parses.
  debug_xml = 0;
  EXPECT_EQ(r.status, 0);
  // The trace goes to the same stream as warnings. Unknown elements and attributes are mentioned
  // in it, yet the parse still succeeds.
  EXPECT_EQ(r.err,
            "shelf (line 1): Starting:\n<shelf><box/><label/><book size='1' colour='red'/></shelf>\n"
            "shelf (line 1): Entering element <shelf>\n"
            "shelf (line 1): Entering element <box>\n"
            "shelf (line 1): Element <box> unknown\n"
            "shelf (line 1): Leaving element <box>\n"
            "shelf (line 1): Entering element <label>\n"
            "shelf (line 1): Leaving element <label>\n"
            "shelf (line 1): Entering element <book>\n"
            "shelf (line 1): Parsing attribute size=\"1\"\n"
            "shelf (line 1): Ignoring unknown attribute colour\n"
            "shelf (line 1): Leaving element <book>\n"
            "shelf (line 1): Leaving element <shelf>\n");
}

// Documents by name for the include tests.
using documents = std::map<std::string, std::string>;

char* fetch_document(const char* href, void* baton) {
  auto* docs = static_cast<documents*>(baton);
  auto it = docs->find(href);
  // Returns a fresh heap copy because the expander takes the string over; null reports that there
  // is no such document.
  return it == docs->end() ? nullptr : xstrdup(it->second.c_str());
}

struct expansion {
  std::string text;  // "(null)" when it failed
  std::string err;
};

expansion expand(documents& docs, const char* top) {
  reset_output();
  // The final 0 is the starting depth, which grows with each nested include.
  char* text = xml_process_xincludes("shelf", docs[top].c_str(), fetch_document, &docs, 0);
  // Copies the text, so the original can be freed on the next line.
  expansion e{text != nullptr ? text : "(null)", take_stderr()};
  xfree(text);
  return e;
}

const char include_ns[] = "xmlns:xi='http://www.w3.org/2001/XInclude'";

TEST(XmlLayer, XIncludeExpandsWholeDocuments) {
  documents docs;
  docs["top"] = std::string("<?xml version='1.0'?>\n<!DOCTYPE shelf SYSTEM 'dorv-target.dtd'>\n<shelf ") +
                include_ns + "><xi:include href='part'>dropped</xi:include><book/></shelf>";
  docs["part"] = "<?xml version='1.0'?>\n<!DOCTYPE label SYSTEM 'dorv-target.dtd'><label>one</label>";
  expansion e = expand(docs, "top");
  EXPECT_EQ(e.err, "");
  // Both XML declarations are gone and only the outer DOCTYPE is kept. The included label replaces
  // the whole include element, its "dropped" content too, and the rest is copied as written.
  EXPECT_EQ(e.text, std::string("\n<!DOCTYPE shelf SYSTEM 'dorv-target.dtd'>\n<shelf ") + include_ns +
                        ">\n<label>one</label><book/></shelf>");

  // (The line break after the included document's declaration is its text, and stays.)
  // The DTD declares the XInclude namespace: an include needs no declaration of its own.
  docs["bare"] = "<shelf><xi:include href='part'/></shelf>";
  EXPECT_EQ(expand(docs, "bare").text, "<shelf>\n<label>one</label></shelf>");

  docs["missing"] = "<shelf><xi:include href='nowhere'/></shelf>";
  e = expand(docs, "missing");
  EXPECT_EQ(e.text, "(null)");
  // The line is that of the include element in the including document.
  EXPECT_EQ(e.err, "warning: while parsing shelf (at line 1): Could not load XML document \"nowhere\"\n");
}

TEST(XmlLayer, XIncludeDepthIsLimited) {
  // d0 includes d1 ... includes dN; dN holds a label. Thirty-one levels below the top
  // are read; the include in the document at depth 31 is refused.
  auto chain = [](int levels) {
    // Makes levels + 1 documents: chain(2) gives d0 including d1, d1 including d2, and d2 holding
    // the label.
    documents docs;
    for (int i = 0; i < levels; i++)
      docs["d" + std::to_string(i)] = "<x><xi:include href='d" + std::to_string(i + 1) + "'/></x>";
    docs["d" + std::to_string(levels)] = "<label/>";
    return docs;
  };
  documents deep = chain(31);
  expansion e = expand(deep, "d0");
  EXPECT_EQ(e.err, "");
  // Looks for the label alone, since it sits inside 31 nested <x> elements.
  EXPECT_NE(e.text.find("<label/>"), std::string::npos);

  // One level more puts an include in d31, the document at depth 31, where it is refused.
  documents too_deep = chain(32);
  e = expand(too_deep, "d0");
  EXPECT_EQ(e.text, "(null)");
  // Position 0 means the output starts with the depth warning. The innermost failure is reported
  // first, and the enclosing documents add theirs as the expansion unwinds.
  EXPECT_EQ(e.err.find("warning: while parsing shelf (at line 1): Maximum XInclude depth (30) exceeded\n"), 0u)
      << e.err;
  EXPECT_NE(e.err.find("warning: while parsing shelf (at line 1): Parsing \"d1\" failed\n"), std::string::npos);

  // A loop ends the same way.
  documents loop;
  loop["a"] = "<x><xi:include href='b'/></x>";
  loop["b"] = "<x><xi:include href='a'/></x>";
  // The two documents include each other. Nothing recognises the loop as such; the depth limit
  // ends it.
  e = expand(loop, "a");
  EXPECT_EQ(e.text, "(null)");
  EXPECT_EQ(e.err.find("warning: while parsing shelf (at line 1): Maximum XInclude depth (30) exceeded\n"), 0u);
}

TEST(XmlLayer, BuiltinDocumentsAndEscapes) {
  const char* dtd = fetch_xml_builtin("dorv-target.dtd");
  ASSERT_NE(dtd, nullptr);
  EXPECT_NE(fetch_xml_builtin("xinclude.dtd"), nullptr);
  EXPECT_NE(fetch_xml_builtin("library-list.dtd"), nullptr);
  EXPECT_EQ(fetch_xml_builtin("other.dtd"), nullptr);

  unsigned char buf[8];
  LONGEST size = static_cast<LONGEST>(std::strlen(dtd));
  EXPECT_EQ(xml_builtin_xfer_partial("dorv-target.dtd", buf, nullptr, 0, 8), 8);
  EXPECT_EQ(std::memcmp(buf, dtd, 8), 0);
  // Three bytes remain at this offset, so the read comes up short of the 8 asked for.
  EXPECT_EQ(xml_builtin_xfer_partial("dorv-target.dtd", buf, nullptr, size - 3, 8), 3);
  // An offset at the very end gives 0, meaning no more data, whereas an unknown document gives -1.
  EXPECT_EQ(xml_builtin_xfer_partial("dorv-target.dtd", buf, nullptr, size, 8), 0);
  EXPECT_EQ(xml_builtin_xfer_partial("other.dtd", buf, nullptr, 0, 8), -1);

  // Covers the five characters XML has predefined entities for. The result is a heap string that
  // the caller frees.
  char* escaped = xml_escape_text("say \"a\" & 'b' <c>");
  EXPECT_STREQ(escaped, "say &quot;a&quot; &amp; &apos;b&apos; &lt;c&gt;");
  xfree(escaped);
}

}  // namespace
