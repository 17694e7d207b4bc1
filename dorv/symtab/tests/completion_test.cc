// Completion candidates over the hand-built program of program_fixture.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/tests/program_fixture.h"
#include "dorv/text/utils.h"

namespace {

std::vector<std::string> take(char** list) {
  std::vector<std::string> out;
  for (char** s = list; *s != nullptr; s++) {
    out.emplace_back(*s);
    xfree(*s);
  }
  xfree(list);
  return out;
}

// TEXT is the whole line so far; the word being replaced starts WORD_AT characters in.
std::vector<std::string> symbols(std::string text, size_t word_at) {
  return take(make_symbol_completion_list(text.data(), text.data() + word_at));
}

using Names = std::vector<std::string>;

TEST(SymbolCompletion, NamesFromEverySourceRelativeToTheWord) {
  Program p;
  p.add_unread_unit();
  // Unread partial symbols first, then minimal symbols, then each primary symtab's
  // global and static blocks; nothing is made unique here.
  EXPECT_EQ(symbols("la", 0), Names({"later"}));
  EXPECT_EQ(symbols("ma", 0), Names({"main", "main"}));
  EXPECT_EQ(symbols("he", 0), Names({"helper", "helper", "helper", "helper"}));
  EXPECT_EQ(symbols("nosuch", 0), Names());
  // The symbol text is the identifier at the end; the candidate is relative to the word.
  EXPECT_EQ(symbols("list ma", 5), Names({"main", "main"}));
  EXPECT_EQ(symbols("p x+oth", 3), Names({"+other", "+other"}));
  EXPECT_EQ(symbols("p x+oth", 6), Names({"her", "her"}));
  // A single quote starts the symbol text after it; inside a string nothing is offered.
  EXPECT_EQ(symbols("b 'oth", 2), Names({"'other", "'other"}));
  EXPECT_EQ(symbols("p \"ma", 3), Names());
}

TEST(SymbolCompletion, ObjectiveCMethodForms) {
  Program p;
  init_minimal_symbol_collection();
  prim_record_minimal_symbol_and_info("-[Foo(Cat) bar:]", p.at(0x1c0), mst_text, nullptr, p.text->index, p.text,
                                      p.obj);
  install_minimal_symbols(p.obj);
  do_cleanups(make_cleanup_discard_minimal_symbols());
  std::vector<std::string> all = symbols("", 0);
  for (const char* form : {"-[Foo(Cat) bar:]", "-[Foo bar:]", "bar:"})
    EXPECT_NE(std::find(all.begin(), all.end(), form), all.end()) << form;
  EXPECT_EQ(symbols("'[Fo", 1), Names({"[Foo(Cat) bar:]", "[Foo bar:]"}));
}

TEST(SymbolCompletion, SymbolsOfOneFile) {
  Program p;
  auto file = [](std::string text, std::string src) {
    return take(make_file_symbol_completion_list(text.data(), text.data(), src.data()));
  };
  EXPECT_EQ(file("", "src/b.c"), Names({"other", "helper"}));
  EXPECT_EQ(file("he", "a.c"), Names({"helper"}));
  EXPECT_EQ(file("", "elsewhere/a.c"), Names({"main", "x", "helper", "x"}));  // by its base name
  EXPECT_EQ(file("", "nosuch.c"), Names());
  EXPECT_EQ(file("\"ma", "a.c"), Names());
}

TEST(SourceFileCompletion, EachNameOnceByFullOrBaseName) {
  Program p;
  p.add_unread_unit();
  auto files = [](std::string text) { return take(make_source_files_completion_list(text.data(), text.data())); };
  EXPECT_EQ(files(""), Names({"a.c", "util.h", "src/b.c", "c.c"}));
  EXPECT_EQ(files("b"), Names({"b.c"}));
  EXPECT_EQ(files("src/"), Names({"src/b.c"}));
  EXPECT_EQ(files("z"), Names());
  // A second symtab of the same file is offered once.
  allocate_symtab("src/b.c", p.obj);
  EXPECT_EQ(files("b"), Names({"b.c"}));
  EXPECT_EQ(files("src/b"), Names({"src/b.c"}));
}

}  // namespace
