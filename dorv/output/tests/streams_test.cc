// Output streams (memory, null, tee and derived operations) and observers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dorv/shell/observer.h"
#include "dorv/tests/test_env.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

namespace t = ixo::dorv::test;

namespace {

// Streams are built from the ui_file operations and read back as text, while observers and queued
// events append numbers to a shared vector, so that both delivery and its order can be compared.
// The callbacks are plain functions without a context argument for the test, which is why their
// records are globals that a test clears before use.
TEST(Streams, MemoryStreamCollectsAndRewinds) {
  ui_file* mem = mem_fileopen();
  // Starts at -1 so that the 0 expected below must have been stored by the call.
  long length = -1;
  char* text = ui_file_xstrdup(mem, &length);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(length, 0);
  xfree(text);
  ui_file_write(mem, "abc", 3);
  ui_file_write(mem, "de", 2);
  fputs_unfiltered("f", mem);
  text = ui_file_xstrdup(mem, &length);
  EXPECT_STREQ(text, "abcdef");
  EXPECT_EQ(length, 6);
  xfree(text);
  // Rewinding discards what was collected, so the stream is empty afterwards.
  ui_file_rewind(mem);
  EXPECT_EQ(t::take(mem), "");
  char buf[4];
  // Cleared first, so that EBADF can only come from the read.
  errno = 0;
  EXPECT_EQ(ui_file_read(mem, buf, 4), 0);
  EXPECT_EQ(errno, EBADF);
  ui_file_delete(mem);
}

std::vector<std::string> pieces;
void record_fputs(const char* s, ui_file*) { pieces.push_back(s); }

TEST(Streams, WriteIsDerivedFromFputs) {
  ui_file* f = ui_file_new();
  ui_file_write(f, "xyz", 3);  // no operation at all: nothing happens
  set_ui_file_fputs(f, record_fputs);
  ui_file_write(f, "xyz", 3);
  // A write given by length reaches an fputs-only stream as one string per character.
  EXPECT_EQ(pieces, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(ui_file_isatty(f), 0);
  ui_file_delete(f);
}

// The flags after the streams say whether the tee deletes them: 0 leaves one to the caller, 1
// hands two over.
TEST(Streams, TeeWritesBothAndOwnsWhatItIsGiven) {
  ui_file* one = mem_fileopen();
  ui_file* two = mem_fileopen();
  ui_file* tee = tee_file_new(one, 0, two, 1);
  fputs_unfiltered("to both", tee);
  ui_file_write(tee, "!", 1);
  EXPECT_EQ(ui_file_isatty(tee), 0);
  // Read before the tee is deleted, because two goes away with it.
  EXPECT_EQ(t::take(two), "to both!");
  ui_file_delete(tee);  // deletes two, not one
  EXPECT_EQ(t::take(one), "to both!");
  ui_file_delete(one);
}

std::vector<int> order;
void first_observer(objfile*) { order.push_back(1); }
void second_observer(objfile*) { order.push_back(2); }
void on_create(int n) { order.push_back(100 + n); }
void on_arch() { order.push_back(200); }

TEST(Observers, NewestFirstWithADebugLine) {
  t::reset_output();
  order.clear();
  observer* a = observer_attach_new_objfile(first_observer);
  observer* b = observer_attach_new_objfile(second_observer);
  observer_debug = 1;
  observer_notify_new_objfile(nullptr);
  observer_debug = 0;
  // Attached as 1 then 2, called as 2 then 1.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(t::take_stderr(), "observer_notify_new_objfile() called\n");
  observer_detach_new_objfile(a);
  observer_detach_new_objfile(b);
  // The second detach of b finds nothing to remove and only warns.
  observer_detach_new_objfile(b);
  EXPECT_EQ(t::take_stderr(), "warning: Failed to detach observer\n");
}

// Event 9 is raised before the hooks are installed and is not queued. Event 3 and the architecture
// change are queued, and delivery hands them over in that order as 103 and 200.
TEST(Observers, QueuedEventsAreDeliveredInOrder) {
  t::reset_output();
  order.clear();
  dorv_events_debug = 1;
  breakpoint_create_event(9);  // null hooks: only the debug line
  deprecated_set_dorv_event_hooks(nullptr);
  breakpoint_create_event(3);
  architecture_changed_event();
  // The hooks are cleared before delivery, yet the events already queued remain.
  clear_dorv_event_hooks();
  dorv_events_debug = 0;
  EXPECT_EQ(t::take_stderr(),
            "breakpoint_create_event\nbreakpoint_create_event\narchitecture_changed_event\n");
  dorv_events deliver = {};
  deliver.breakpoint_create = on_create;
  deliver.architecture_changed = on_arch;
  dorv_events_deliver(&deliver);
  EXPECT_EQ(order, (std::vector<int>{103, 200}));
  // The first delivery emptied the queue, so a second adds nothing.
  dorv_events_deliver(&deliver);
  EXPECT_EQ(order.size(), 2u);
}

}  // namespace
