// Damaged and odd symbol tables: unmatched function and block markers, missing auxiliary
// entries, bad classes, tag indexes and types give their complaints and the read goes on;
// names and file names that point outside the string table, or past any fixed buffer, are
// read safely; the few faults that abandon the read give their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "dorv/coff/tests/coff_table.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/complaints.h"
#include "dorv/tests/test_env.h"
#include "zel/coff/coff_records.h"

using namespace coff_reader_test;

namespace {

Table with_text() {
  Table t;
  t.obj.sections.push_back(section(".text", TEXT, 0, 0x40));
  t.add(make(".file", -2, C_FILE, 0, 0, {file_aux("m.c")}));
  return t;
}
void function(Table& t, bool bf_aux = true) {
  t.add(make("_f", 1, C_EXT, 0, fcn(T_INT), {function_aux(0x10, 0)}));
  if (bf_aux)
    t.add(make(".bf", 1, C_FCN, 0, 0, {coff_test::line_aux(3)}));
  else
    t.add(make(".bf", 1, C_FCN, 0, 0));
}
void marker(Table& t, const char* name, bool aux = true) {
  uint8_t sclass = name[1] == 'b' && name[2] == 'b' ? C_BLOCK : name[1] == 'e' && name[2] == 'b' ? C_BLOCK : C_FCN;
  if (aux)
    t.add(make(name, 1, sclass, 8, 0, {coff_test::line_aux(2)}));
  else
    t.add(make(name, 1, sclass, 8, 0));
}

// How often the complaint of format FMT was printed while BODY ran (up to the format's
// first directive; the load's counts are cleared when it ends).
template <typename Body>
int complaints_printed(const char* fmt, Body&& body) {
  stop_whining = 100;
  ixo::dorv::test::reset_output();
  body();
  std::string err = ixo::dorv::test::take_stderr();
  stop_whining = 0;
  std::string text(fmt, strcspn(fmt, "%"));
  int n = 0;
  for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) n++;
  return n;
}

struct Case {
  const char* what;
  std::function<void(Table&)> build;
  const char* complaint;  // its format text, counted once
};

const Case kComplaints[] = {
    {"a .bf without its auxiliary entry", [](Table& t) { function(t, false); marker(t, ".ef"); },
     "`.bf' symbol %d has no aux entry"},
    {"an .ef without its auxiliary entry", [](Table& t) { function(t); marker(t, ".ef", false); },
     "`.ef' symbol %d has no aux entry"},
    {"an .ef after its context was taken by an .eb",
     [](Table& t) { function(t); marker(t, ".eb"); marker(t, ".ef"); },
     "`.ef' symbol without matching `.bf' symbol ignored starting at symnum %d"},
    {"an .ef with a block still open", [](Table& t) { marker(t, ".bb"); function(t); marker(t, ".ef"); },
     "Unmatched .ef symbol(s) ignored starting at symnum %d"},
    {"an .eb without .bb", [](Table& t) { marker(t, ".eb"); },
     "`.eb' symbol without matching `.bb' symbol ignored starting at symnum %d"},
    {"an .eb closing a context of another depth",
     [](Table& t) { marker(t, ".bb"); function(t); marker(t, ".eb"); },
     "Mismatched .eb symbol ignored starting at symnum %d"},
    {"an external-definition class", [](Table& t) { t.add(make("_x", 1, C_EXTDEF, 0, 0)); },
     "Bad n_sclass for symbol %s"},
    {"a tag index past the symbols",
     [](Table& t) { t.add(make("_s", 1, C_EXT, 0, T_STRUCT, {ref_aux(100000, 4)})); },
     "Symbol table entry for %s has bad tagndx value"},
    {"a tag index that is the largest number",
     [](Table& t) { t.add(make("_s", 1, C_EXT, 0, T_STRUCT, {ref_aux(0xffffffff, 4)})); },
     "Symbol table entry for %s has bad tagndx value"},
    {"a tag symbol with a tag index", [](Table& t) { t.add(make("s", -2, C_STRTAG, 0, T_STRUCT, {ref_aux(1)})); },
     "Symbol table entry for %s has bad tagndx value"},
    {"a member-of-enumeration base type", [](Table& t) { t.add(make("_e", 1, C_EXT, 0, T_MOE)); },
     "Unexpected type for symbol %s"},
};

TEST(CoffMalformed, ComplaintsAndTheReadGoesOn) {
  for (const Case& c : kComplaints) {
    SCOPED_TRACE(c.what);
    Table t = with_text();
    c.build(t);
    // A last external shows that the pass went on.
    t.add(make("_last", 1, C_EXT, 0x20, 0));
    std::unique_ptr<Loaded> l;
    EXPECT_EQ(complaints_printed(c.complaint, [&] { l = std::make_unique<Loaded>(t.obj); }), 1);
    ASSERT_NE(l->obj, nullptr) << l->error;
    EXPECT_NE(lookup_minimal_symbol("last", nullptr, l->obj), nullptr);
  }
}

TEST(CoffMalformed, ErrorsThatAbandonTheRead) {
  struct ErrorCase {
    const char* what;
    std::function<std::string()> bytes;
    const char* error;  // the message's beginning after the file name
  };
  const ErrorCase cases[] = {
      {"an .ef outside any function",
       [] {
         Table t = with_text();
         marker(t, ".ef");
         return t.obj.build();
       },
       "Bad coff function information."},
      {"a stab section without its string section",
       [] {
         Table t = with_text();
         t.obj.sections.push_back(section(".stab", 0x42000040, 0, 12));
         return t.obj.build();
       },
       "The debugging information in `"},
      {"a string table whose last byte is not a NUL",
       [] {
         Table t = with_text();
         t.add(make("a_long_name", 1, C_EXT, 0, 0));
         std::string b = t.obj.build();
         b.back() = 'x';
         return b;
       },
       "can't get string table"},
      {"a symbol count past the file's end",
       [] {
         Table t = with_text();
         t.obj.symbol_count = 1000;
         t.obj.string_table_size = 0;
         return t.obj.build();
       },
       "error reading symbols"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(c.bytes());
    EXPECT_EQ(l.obj, nullptr);
    EXPECT_NE(l.error.find(c.error), std::string::npos) << l.error;
  }
}

// Names: a string-table offset past the table, or with no table at all, is the empty name;
// a file name far longer than any fixed buffer still gives its last component. An
// auxiliary-entry count past the table's end is cut there.
TEST(CoffMalformed, NamesOutsideTheStringTable) {
  Table t = with_text();
  t.add(make("", 1, C_EXT, 0, 0));
  t.obj.symbols.back().raw_name = std::string("\0\0\0\0\x88\x13\0\0", 8);
  t.add(make("_kept", 1, C_EXT, 4, 0));
  std::string long_name = "/" + std::string(9000, 'd') + "/long.c";
  uint32_t offset = t.obj.add_string(long_name);
  t.add(make(".file", -2, C_FILE, 0, 0, {file_aux_offset(offset)}));
  t.add(make("_g", 1, C_EXT, 0, fcn(T_INT), {function_aux(4, 0)}));
  t.add(make(".file", -2, C_FILE, 0, 0, {file_aux_offset(0xfffffff0)}));
  t.add(make("_h", 1, C_EXT, 8, fcn(T_INT), {function_aux(4, 0)}));
  Loaded l(t.obj);
  ASSERT_NE(l.obj, nullptr) << l.error;
  EXPECT_NE(lookup_minimal_symbol("kept", nullptr, l.obj), nullptr);

  Table none = with_text();
  none.add(make("", 1, C_EXT, 0, 0));
  none.obj.symbols.back().raw_name = std::string("\0\0\0\0\x04\0\0\0", 8);
  none.add(make("_kept", 1, C_EXT, 4, 0));
  none.obj.string_table_size = 0;
  Loaded n(none.obj);
  ASSERT_NE(n.obj, nullptr) << n.error;
  EXPECT_NE(lookup_minimal_symbol("kept", nullptr, n.obj), nullptr);

  // An auxiliary-entry count that runs past the table is cut at its end.
  Table past = with_text();
  past.add(make("_end", 1, C_EXT, 4, 0, {std::string(18, '\0')}));
  std::string bytes = past.obj.build();
  size_t last = coff_test::get32(bytes, past.obj.lfanew + 12) + 18 * (past.count - 2);
  bytes[last + 17] = 5;
  Loaded p(bytes);
  ASSERT_NE(p.obj, nullptr) << p.error;
  EXPECT_NE(lookup_minimal_symbol("end", nullptr, p.obj), nullptr);
}

// A ".bf" whose function says it has one line records that line at the ".bf" address; a
// line pointer below the line table is taken as an offset into it, with a complaint.
TEST(CoffMalformed, OneLineFunctionsAndLowLinePointers) {
  Table t = with_text();
  int f = t.add(make("_f", 1, C_EXT, 0x10, fcn(T_INT), {function_aux(8, 0)}));
  t.add(make(".bf", 1, C_FCN, 0x10, 0, {coff_test::line_aux(7)}));
  t.add(make(".ef", 1, C_FCN, 0x16, 0, {coff_test::line_aux(1)}));
  int g = t.add(make("_g", 1, C_EXT, 0x20, fcn(T_INT), {function_aux(8, 0)}));
  t.add(make(".bf", 1, C_FCN, 0x20, 0, {coff_test::line_aux(20)}));
  t.add(make(".ef", 1, C_FCN, 0x26, 0, {coff_test::line_aux(3)}));
  t.obj.sections[0].lines = {{static_cast<uint32_t>(f), 0}, {static_cast<uint32_t>(g), 0}, {0x22, 2}, {0x24, 3}};
  t.at(f).aux[0] = function_aux(8, 0);
  t.at(g).aux[0] = function_aux(8, 6);  // the second entry, as an offset
  const char* low = "Line number pointer %ld lower than start of line numbers";
  std::unique_ptr<Loaded> l;
  EXPECT_EQ(complaints_printed(low, [&] { l = std::make_unique<Loaded>(t.obj); }), 1);
  ASSERT_NE(l->obj, nullptr) << l->error;
  symtab* s = l->find("m.c");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->linetable, nullptr);
  std::vector<std::pair<int, CORE_ADDR>> lines;
  for (int i = 0; i < s->linetable->nitems; i++) lines.push_back({s->linetable->item[i].line, s->linetable->item[i].pc});
  EXPECT_EQ(lines, (std::vector<std::pair<int, CORE_ADDR>>{{7, 0x10}, {21, 0x22}, {22, 0x24}}));
}

}  // namespace
