// Objective-C: the names of the older compilers' method symbols, and the run-time services
// on a program whose run time is written in C, started under the debugger for each set of
// entry points it may have: selectors, string objects, "self" and a message sent to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/cli/cli_cmds.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/tests/exp_vector.h"
#include "dorv/frame/frame.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/symtab/symtab.h"
#include "dorv/target/target.h"
#include "dorv/shell/top.h"
#include "dorv/text/utils.h"
#include "dorv/value/value.h"
#include "zel/zel.h"

namespace t = ixo::dorv::test;

namespace {

TEST(ObjcMethodNames, Demangle) {
  struct Case {
    const char* symbol;
    const char* name;  // null: not a method symbol
  };
  const Case cases[] = {
      {"_i_Foo__bar_", "-[Foo bar:]"},
      {"_c_Foo_Cat_bar_baz_", "+[Foo(Cat) bar:baz:]"},
      {"_c_Foo_Cat_bar_", "+[Foo(Cat) bar:]"},
      {"_i_Foo__show", "-[Foo show]"},
      {"_c_Foo__baz", "+[Foo baz]"},
      {"_i_Foo_Cat_qux_y_", "-[Foo(Cat) qux:y:]"},
      // Leading underscores of the class and of the selector are kept.
      {"_i___Foo__bar", "-[__Foo bar]"},
      {"_i_Foo___bar_", "-[Foo _bar:]"},
      // One underscore after the class starts a category, which the next one ends.
      {"_i_Foo_bar_", "-[Foo(bar) ]"},
      {"_i_Foo_", nullptr},
      {"_i_Foo", nullptr},
      {"_c_Foo_Cat", nullptr},
      {"main", nullptr},
      {"_x_Foo__bar", nullptr},
      {"_i", nullptr},
  };
  for (const Case& c : cases) {
    char* name = objc_demangle(c.symbol, 0);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.symbol;
    } else {
      ASSERT_NE(name, nullptr) << c.symbol;
      EXPECT_STREQ(name, c.name);
      EXPECT_LE(strlen(name), strlen(c.symbol) + 1) << c.symbol;
    }
    xfree(name);
  }
}

// The debugger's modules as start-up sets them up, once.
void init_debugger() {
  static bool ready = false;
  t::reset_output();
  if (ready) return;
  initialize_targets();
  t::init_architecture();
  init_cli_cmds();
  init_main();
  ready = true;
}

std::string command(const char* line) {
  std::string text = line;
  dorv_exception e = try_catch(RETURN_MASK_ALL, [&] { execute_command(text.data(), 0); });
  return e.reason < 0 ? e.message : "";
}

std::string fixture(const std::string& variant) { return std::string(IXO_FIXTURE_DIR) + "/objc_runtime_" + variant; }

// The program of a variant stopped in -[Foo show] with self = &foo; killed at the end.
class Stopped {
 public:
  explicit Stopped(const std::string& variant) {
    init_debugger();
    set_language(language_c);
    EXPECT_EQ(command("set confirm off"), "");
    EXPECT_EQ(command(("file " + fixture(variant)).c_str()), "");
    EXPECT_EQ(command("break _i_Foo__show"), "");
    EXPECT_EQ(command("run"), "");
    started_ = target_has_execution() != 0;
    t::take_stdout();
  }
  ~Stopped() {
    command("kill");
    t::take_stdout();
    t::take_stderr();
  }
  bool started() const { return started_; }

  // The run time's calls since the last look, and the log emptied.
  static std::string calls() {
    value* log = parse_and_eval("call_log");
    std::string text(reinterpret_cast<const char*>(value_contents(log)));
    command("set var call_log[0] = 0");
    return text;
  }

 private:
  bool started_;
};

// Runs body; an error it raises fails the test with its message.
template <typename Body>
void no_error(Body&& body) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, body);
  if (e.reason < 0) ADD_FAILURE() << e.message;
}

value* evaluate(t::Vector& v) {
  int pos = 0;
  value* result = nullptr;
  no_error([&] { result = v.evaluate(EVAL_NORMAL, &pos); });
  EXPECT_EQ(pos, v.size());
  return result;
}

std::string error_of(t::Vector& v) {
  int pos;
  return t::error_text([&] { v.evaluate(EVAL_NORMAL, &pos); });
}

LONGEST number(const char* expression) {
  LONGEST n = -1;
  no_error([&] { n = value_as_long(parse_and_eval(expression)); });
  return n;
}

TEST(ObjcRuntime, WithoutAProcessNothingIsCalled) {
  init_debugger();
  EXPECT_EQ(command(("file " + fixture("first")).c_str()), "");
  EXPECT_EQ(lookup_child_selector("bump:"), 0u);
  EXPECT_EQ(lookup_objc_class("Foo"), 0u);
  EXPECT_EQ(value_nsstring("hi", 3), nullptr);
  EXPECT_EQ(t::take_stderr(), "");
  EXPECT_NE(lookup_struct_typedef("NSString", nullptr, 0), nullptr);
  EXPECT_EQ(lookup_struct_typedef("Missing", nullptr, 1), nullptr);
  EXPECT_EQ(lookup_struct_typedef("Colour", nullptr, 1), nullptr);
  EXPECT_EQ(t::error_text([] { lookup_struct_typedef("Missing", nullptr, 0); }), "No struct type named Missing.");
  EXPECT_EQ(t::error_text([] { lookup_struct_typedef("Colour", nullptr, 0); }),
            "This context has class, union or enum Colour, not a struct.");
  // A method symbol's minimal symbol is known by its method name.
  minimal_symbol* show = lookup_minimal_symbol("_i_Foo__show", nullptr, nullptr);
  ASSERT_NE(show, nullptr);
  EXPECT_STREQ(SYMBOL_NATURAL_NAME(show), "-[Foo show]");
}

// self, a selector, a string object and a message to self, with the first choices of
// entry point.
TEST(ObjcRuntime, SelfSelectorsStringsAndMessages) {
  Stopped program("first");
  ASSERT_TRUE(program.started());
  t::Vector self;
  self.objc_self();
  value* receiver = evaluate(self);
  EXPECT_EQ(value_as_address(receiver), static_cast<CORE_ADDR>(number("&foo")));
  t::Vector count;
  count.text_group(STRUCTOP_PTR, "count").objc_self();
  EXPECT_EQ(value_as_long(evaluate(count)), 10);

  t::Vector selector;
  selector.text_group(OP_OBJC_SELECTOR, "bump:");
  EXPECT_EQ(value_as_long(evaluate(selector)), 3);
  EXPECT_EQ(Stopped::calls(), "sel_getUid(bump:) ");

  t::Vector string;
  string.text_group(OP_OBJC_NSSTRING, "hi");
  value* object = evaluate(string);
  EXPECT_EQ(t::take_stdout(), "");
  type* target = TYPE_TARGET_TYPE(check_typedef(value_type(object)));
  ASSERT_NE(target, nullptr);
  EXPECT_STREQ(TYPE_TAG_NAME(check_typedef(target)), "NSString");
  record_latest_value(object);
  EXPECT_EQ(number("$->length"), 2);
  EXPECT_EQ(number("$->text[1]"), 'i');
  EXPECT_EQ(Stopped::calls(), "_NSNewStringFromCString(hi) ");

  // [self bump: 5]: the receiver is asked whether it responds and for the method, whose
  // type the send then takes.
  t::Vector message;
  message.op(OP_OBJC_MSGCALL).num(3).num(1).op(OP_OBJC_MSGCALL).objc_self().integer(5);
  EXPECT_EQ(value_as_long(evaluate(message)), 15);
  EXPECT_EQ(Stopped::calls(),
            "sel_getUid(respondsToSelector:) sel_getUid(methodForSelector:) objc_msgSend(respondsToSelector:) "
            "objc_msgSend(methodForSelector:) objc_msgSend(bump:) ");
  EXPECT_EQ(number("foo.count"), 15);
  t::Vector unknown;
  unknown.op(OP_OBJC_MSGCALL).num(4).num(0).op(OP_OBJC_MSGCALL).objc_self();
  EXPECT_EQ(error_of(unknown), "Target does not respond to this message selector.");
}

// The same through the Objective-C grammar: message expressions (the receiver an object,
// or a class of the run time that no symbol names), selectors, string objects, and
// "print-object".
TEST(ObjcRuntime, MessagesStringsAndObjectsParsed) {
  Stopped program("first");
  ASSERT_TRUE(program.started());
  EXPECT_EQ(command("set language objective-c"), "");
  EXPECT_EQ(number("[self bump: 5]"), 15);
  // The names of a message are asked for as classes; the selector is looked up once parsed.
  EXPECT_EQ(Stopped::calls(),
            "objc_lookUpClass(bump) sel_getUid(bump:) sel_getUid(respondsToSelector:) "
            "sel_getUid(methodForSelector:) objc_msgSend(respondsToSelector:) objc_msgSend(methodForSelector:) "
            "objc_msgSend(bump:) ");
  EXPECT_EQ(number("[&foo bump: 1, 2]"), 16);
  Stopped::calls();
  EXPECT_EQ(number("@selector(bump:)"), 3);
  EXPECT_EQ(number("count"), 16);
  // A class of the run time as the receiver; a type query makes no call to the program.
  EXPECT_EQ(Stopped::calls(), "sel_getUid(bump:) objc_lookUpClass(count) ");
  t::take_stdout();
  EXPECT_EQ(command("whatis [Foo bump: 1]"), "");
  EXPECT_EQ(t::take_stdout(), "type = long\n");
  EXPECT_EQ(Stopped::calls(), "objc_lookUpClass(Foo) objc_lookUpClass(bump) sel_getUid(bump:) ");
  // A class of the run time that names a structure too.
  EXPECT_EQ(number("sizeof (NSString)"), 8);
  EXPECT_EQ(Stopped::calls(), "objc_lookUpClass(NSString) ");
  EXPECT_EQ(number("((struct NSString *) @\"abc\")->length"), 3);
  EXPECT_EQ(Stopped::calls(), "objc_lookUpClass(NSString) objc_lookUpClass(length) _NSNewStringFromCString(abc) ");
  EXPECT_EQ(t::error_text([] { parse_and_eval("[self nosuch]"); }), "Can't find selector \"nosuch\"");
  t::take_stdout();
  EXPECT_EQ(command("po &foo"), "");
  EXPECT_EQ(t::take_stdout(), "<Foo: count 16>\n");
  EXPECT_EQ(command("set var foo.count = 0"), "");
  EXPECT_EQ(command("print-object self"), "");
  EXPECT_EQ(t::take_stdout(), "<object returns empty description>\n");
  EXPECT_EQ(command("set var foo.count = -1"), "");
  EXPECT_EQ(command("po self"), "object returns null description");
  Stopped::calls();
  EXPECT_EQ(command("po 0"), "Cannot access memory at address 0x0");
  EXPECT_EQ(command("po"), "The 'print-object' command requires an argument (an Objective-C object)");
  EXPECT_EQ(Stopped::calls(), "");
  EXPECT_EQ(command("set language c"), "");
}

// The other entry points, each tried only when the one before it is missing.
// Messages without arguments, and messages printed back as source, with a run time whose
// selectors are the addresses of their names.
TEST(ObjcRuntime, MessagesWithoutArgumentsAndPrintedBack) {
  Stopped program("named");
  ASSERT_TRUE(program.started());
  // The method called here is where the program stopped: no breakpoint inside the call.
  EXPECT_EQ(command("delete"), "");
  EXPECT_EQ(command("set language objective-c"), "");
  EXPECT_EQ(number("[self show]"), 10);
  EXPECT_EQ(number("[&foo show]"), 10);
  EXPECT_EQ(number("[0 show]"), 0);
  EXPECT_EQ(number("[self bump: [self show]]"), 20);
  EXPECT_EQ(command("display [self bump: 1]"), "");
  EXPECT_EQ(command("display/x [&foo show]"), "");
  EXPECT_EQ(command("display [0 show]"), "");
  t::take_stdout();
  EXPECT_EQ(command("info display"), "");
  EXPECT_EQ(t::take_stdout(),
            "Auto-display expressions now in effect:\nNum Enb Expression\n3:   y  [0 show]\n"
            "2:   y  /x [(&foo) show]\n1:   y  [self bump: 1]\n");
  EXPECT_EQ(command("display"), "");
  EXPECT_EQ(t::take_stdout(), "3: [0 show] = 0\n2: /x [(&foo) show] = 0x14\n1: [self bump: 1] = 21\n");
  EXPECT_EQ(command("undisplay"), "");
  // A selector whose name cannot be read.
  t::Vector message;
  message.op(OP_OBJC_MSGCALL).num(3).num(0).op(OP_OBJC_MSGCALL).objc_self();
  EXPECT_EQ(t::error_text([&] { print_expression(message.build(), dorv_stdout); }), "bad selector");
  EXPECT_EQ(command("set language c"), "");
}

TEST(ObjcRuntime, FallbackEntryPoints) {
  struct Case {
    const char* variant;
    LONGEST selector;
    const char* selector_calls;
    const char* string_calls;
  };
  const Case cases[] = {
      {"fallbacks", 3, "sel_get_any_uid(bump:) ", "istr(hi) "},
      // The class method gets the class object and the selector as its first arguments.
      {"method_string", 3, "sel_getUid(bump:) ",
       "objc_lookUpClass(NSString) sel_getUid(stringWithCString:) "
       "stringWithCString(0x4000, stringWithCString:, hi) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    Stopped program(c.variant);
    ASSERT_TRUE(program.started());
    t::Vector selector;
    selector.text_group(OP_OBJC_SELECTOR, "bump:");
    EXPECT_EQ(value_as_long(evaluate(selector)), c.selector);
    EXPECT_EQ(Stopped::calls(), c.selector_calls);
    t::Vector string;
    string.text_group(OP_OBJC_NSSTRING, "hi");
    record_latest_value(evaluate(string));
    EXPECT_EQ(number("$->length"), 2);
    EXPECT_EQ(Stopped::calls(), c.string_calls);
  }
}

// Without the entry points a selector is 0 and a string object cannot be made.
TEST(ObjcRuntime, NoEntryPoints) {
  Stopped program("none");
  ASSERT_TRUE(program.started());
  EXPECT_EQ(command("set complaints 5"), "");
  t::Vector selector;
  selector.text_group(OP_OBJC_SELECTOR, "bump:");
  EXPECT_EQ(value_as_long(evaluate(selector)), 0);
  EXPECT_EQ(lookup_objc_class("NSString"), 0u);
  std::string complaints = t::take_stdout() + t::take_stderr();
  EXPECT_NE(complaints.find("no way to lookup Objective-C selectors"), std::string::npos) << complaints;
  EXPECT_NE(complaints.find("no way to lookup Objective-C classes"), std::string::npos) << complaints;
  EXPECT_EQ(command("set complaints 0"), "");
  t::Vector string;
  string.text_group(OP_OBJC_NSSTRING, "hi");
  EXPECT_EQ(error_of(string), "NSString: internal error -- no way to create new NSString");
  t::Vector message;
  message.op(OP_OBJC_MSGCALL).num(3).num(1).op(OP_OBJC_MSGCALL).objc_self().integer(5);
  EXPECT_EQ(error_of(message), "no 'respondsTo:' or 'respondsToSelector:' method");
  EXPECT_EQ(Stopped::calls(), "");
}

}  // namespace
