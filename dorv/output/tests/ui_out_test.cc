// Structured output: the checks of table, tuple and list structure, and the console
// rendering of fields, headers and redirection.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/shell/interps.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"
#include "dorv/output/ui_out.h"

namespace t = ixo::dorv::test;

namespace {

// A console ui_out on dorv_stdout; ui_out records live for the whole process, so they are
// kept here.
std::vector<ui_out*>* made = new std::vector<ui_out*>;
// Builds console ui_outs over dorv_stdout and checks them from two sides: the exact text that
// tables, fields and redirection produce, and the internal error that each wrong order of calls
// raises. A table goes through begin, its headers, body, rows and end, and the error cases each
// break one step of that order. Every call here makes a fresh ui_out and keeps its pointer, so
// that a structure left half open by one case cannot affect the next.
ui_out* console() {
  made->push_back(cli_out_new(dorv_stdout));
  return made->back();
}

using t::internal_error_of;

// Columns are joined by one space. What is centred in 8 columns, so it has two blanks on either
// side, and ab has three.
TEST(UiOut, ConsoleTableAlignsColumns) {
  t::reset_output();
  ui_out* out = console();
  // Four columns and two rows are announced; the four headers and the loop below have to match.
  ui_out_table_begin(out, 4, 2, "t");
  ui_out_table_header(out, 3, ui_left, "num", "Num");
  ui_out_table_header(out, 8, ui_center, "what", "What");
  ui_out_table_header(out, 7, ui_right, "addr", "Address");
  ui_out_table_header(out, 0, ui_noalign, "rest", "Rest");
  ui_out_table_body(out);
  for (int row = 1; row <= 2; row++) {
    ui_out_begin(out, ui_out_type_tuple, "row");
    ui_out_field_int(out, "num", row);
    // A value wider than its column is not cut; it pushes the rest of its row to the right.
    ui_out_field_string(out, "what", row == 1 ? "ab" : "much-too-long");
    // A skipped field still fills its column with blanks, so the next one stays in place.
    ui_out_field_skip(out, "addr");
    ui_out_field_fmt(out, "rest", "<%d>", row);
    // Ending a row writes no newline, so the row supplies its own.
    ui_out_text(out, "\n");
    ui_out_end(out, ui_out_type_tuple);
  }
  ui_out_table_end(out);
  EXPECT_EQ(t::take_stdout(),
            "Num   What   Address Rest\n"
            "1      ab            <1>\n"
            "2   much-too-long         <2>\n");
}

// Outside a table a plain field gets neither padding nor separator, so 7 and the address run
// together. The explicit width of 4 puts three blanks before the 5.
TEST(UiOut, FieldsOutsideRowsAndAddresses) {
  t::reset_output();
  ui_out* out = console();
  ui_out_field_int(out, "a", 7);
  ui_out_field_core_addr(out, "pc", 0x1234);
  ui_out_field_fmt_int(out, 4, ui_right, "n", 5);
  ui_out_stream* s = ui_out_stream_new(out);
  ui_out_field_stream(out, "empty", s);
  // Collected in the stream and printed only when ui_out_field_stream takes it.
  fputs_unfiltered("xy", s->stream);
  ui_out_field_stream(out, "full", s);
  ui_out_stream_delete(s);
  ui_out_spaces(out, 2);
  ui_out_message(out, 0, "m%d", 0);
  // The level is above the current verbosity, so the message is dropped.
  ui_out_message(out, 1, "hidden");
  EXPECT_EQ(t::take_stdout(), "70x00001234   5 xy  m0");
}

// With zero rows announced, everything up to the table end is suppressed, plain text included. The
// second round shows that the first end closed the table properly, and the last text that output
// resumes.
TEST(UiOut, ZeroRowTablePrintsNothing) {
  t::reset_output();
  ui_out* out = console();
  for (int i = 0; i < 2; i++) {
    ui_out_table_begin(out, 1, 0, "empty");
    ui_out_table_header(out, 5, ui_left, "h", "Head");
    ui_out_table_body(out);
    ui_out_text(out, "nothing");
    ui_out_table_end(out);
  }
  ui_out_text(out, "after");
  EXPECT_EQ(t::take_stdout(), "after");
}

TEST(UiOut, RedirectAndBack) {
  t::reset_output();
  ui_out* out = console();
  ui_file* other = mem_fileopen();
  EXPECT_EQ(ui_out_redirect(out, other), 0);
  ui_out_text(out, "there");
  EXPECT_EQ(ui_out_redirect(out, nullptr), 0);
  // Undoing a redirection that is no longer there still reports success.
  EXPECT_EQ(ui_out_redirect(out, nullptr), 0);
  ui_out_text(out, "here");
  EXPECT_EQ(t::take(other), "there");
  EXPECT_EQ(t::take_stdout(), "here");
  ui_file_delete(other);
  // The default ui_out does not support redirection and answers -1.
  EXPECT_EQ(ui_out_redirect(&def_uiout, other), -1);
}

TEST(UiOut, StructureErrorsAreInternalErrors) {
  t::reset_output();
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to plain function pointers.
    void (*misuse)(ui_out*);
    const char* message;
  } cases[] = {
      {"sixth level",
       [](ui_out* o) {
         // Opens more levels than are allowed and never closes any, so the assertion ends the
         // loop.
         for (int i = 0; i < 6; i++) ui_out_begin(o, ui_out_type_tuple, nullptr);
       },
       "push_level: Assertion `uiout->level >= 0 && uiout->level < MAX_UI_OUT_LEVELS' failed."},
      {"end of the wrong type",
       [](ui_out* o) {
         ui_out_begin(o, ui_out_type_tuple, nullptr);
         // The innermost open level is a tuple, so closing a list does not match it.
         ui_out_end(o, ui_out_type_list);
       },
       "pop_level: Assertion `current_level (uiout)->type == type' failed."},
      {"end at level 0", [](ui_out* o) { ui_out_end(o, ui_out_type_tuple); },
       "pop_level: Assertion `uiout->level > 0 && uiout->level < MAX_UI_OUT_LEVELS' failed."},
      {"headers short of the columns",
       [](ui_out* o) {
         // Announces three columns but gives two headers, which is noticed when the body starts.
         ui_out_table_begin(o, 3, 1, nullptr);
         ui_out_table_header(o, 1, ui_left, "a", "a");
         ui_out_table_header(o, 1, ui_left, "b", "b");
         ui_out_table_body(o);
       },
       "number of headers differ from number of table columns."},
      {"nested tables",
       [](ui_out* o) {
         ui_out_table_begin(o, 1, 1, nullptr);
         ui_out_table_begin(o, 1, 1, nullptr);
       },
       "tables cannot be nested; table_begin found before previous table_end."},
      {"field before the body",
       [](ui_out* o) {
         ui_out_table_begin(o, 1, 1, nullptr);
         ui_out_field_int(o, "x", 1);
       },
       "table_body missing; table fields must be specified after table_body and inside a list."},
      {"list before the body",
       [](ui_out* o) {
         ui_out_table_begin(o, 1, 1, nullptr);
         ui_out_begin(o, ui_out_type_list, nullptr);
       },
       "table header or table_body expected; lists must be specified after table_body."},
      {"header after the body",
       [](ui_out* o) {
         // Zero columns make a body without headers valid, so the late header is the only mistake.
         ui_out_table_begin(o, 0, 1, nullptr);
         ui_out_table_body(o);
         ui_out_table_header(o, 1, ui_left, "a", "a");
       },
       "table header must be specified after table_begin and before table_body."},
      {"second body",
       [](ui_out* o) {
         // Again no columns, so the first body passes and the second one is what fails.
         ui_out_table_begin(o, 0, 1, nullptr);
         ui_out_table_body(o);
         ui_out_table_body(o);
       },
       "extra table_body call not allowed; there must be only one table_body after a table_begin and before a table_end."},
      {"body outside a table", [](ui_out* o) { ui_out_table_body(o); },
       "table_body outside a table is not valid; it must be after a table_begin and before a table_end."},
      {"end outside a table", [](ui_out* o) { ui_out_table_end(o); },
       "misplaced table_end or missing table_begin."},
      {"a table with rows inside a zero-row table",
       // The console's own check, below the structure layer's one-table rule.
       [](ui_out* o) {
         o->impl->table_begin(o, 1, 0, nullptr);
         o->impl->table_begin(o, 1, 1, nullptr);
       },
       "cli_table_begin: Assertion `data->suppress_output == 0' failed."},
  };
  for (const Case& c : cases) {
    // A failed case leaves levels or a table open, so each case gets its own ui_out.
    ui_out* out = console();
    EXPECT_EQ(internal_error_of([&] { c.misuse(out); }), c.message) << c.name;
  }
  // Drops whatever the cases printed before they failed.
  t::take_stdout();
}

TEST(UiOut, KindChecksOfStreams) {
  t::reset_output();
  ui_file* mem = mem_fileopen();
  ui_file* out = stdio_fileopen(stdout);
  // A memory stream's state handed to a stdio operation is caught by its magic word.
  void* saved = out->to_data;
  out->to_data = mem->to_data;
  EXPECT_EQ(internal_error_of([&] { out->to_flush(out); }), "stdio_file_flush: bad magic number");
  // Put back before deletion, so that each stream is deleted with its own state.
  out->to_data = saved;
  ui_file_delete(out);
  ui_file_delete(mem);
}

}  // namespace
