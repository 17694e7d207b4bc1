// The frame chain over real stacks: a program captured its registers and stack in a
// chain of calls and inside a signal handler; the chain is walked from that image with the
// program's symbols. Frame-pointer builds without call-frame information are unwound by
// the prologue unwinder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorv/cli/cli_cmds.h"
#include "dorv/errors/exceptions.h"
#include "dorv/frame/frame_unwind.h"
#include "dorv/frame/tests/program_image.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/shell/top.h"
#include "dorv/output/ui_file.h"

namespace t = ixo::dorv::test;

namespace {

using Names = std::vector<std::string>;

std::string error_of(const std::function<void()>& body) {
  dorv_exception e = try_catch(RETURN_MASK_ALL, body);
  return e.reason < 0 && e.message != nullptr ? e.message : "";
}

void run(const char* command) {
  static bool cli_ready = false;
  if (!cli_ready) init_cli_cmds();  // "show" and "set debug"
  cli_ready = true;
  std::string line = command;  // the command line is edited in place
  EXPECT_EQ(error_of([&] { execute_command(line.data(), 0); }), "") << command;
}

frame_info* frame_at(int level) {
  frame_info* fi = get_current_frame();
  while (fi != nullptr && frame_relative_level(fi) < level) fi = get_prev_frame(fi);
  return fi;
}

struct Captured : t::ProgramImage {
  explicit Captured(const char* mode) {
    load_program(std::string(IXO_FIXTURE_DIR) + "/frame_capture_fp");
    load_capture(t::run_capture("frame_capture_fp", mode));
  }
};

TEST(FrameChain, CallChainByPrologueAnalysis) {
  Captured image("call");
  EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"leaf", "middle", "outer", "main"}));

  frame_info* leaf = get_current_frame();
  EXPECT_EQ(frame_relative_level(leaf), 0);
  EXPECT_EQ(get_frame_type(leaf), NORMAL_FRAME);
  EXPECT_EQ(get_frame_pc(leaf), image.reg(I386_EIP_REGNUM));
  EXPECT_EQ(get_frame_address_in_block(leaf), image.reg(I386_EIP_REGNUM));
  EXPECT_EQ(get_frame_func(leaf), t::symbol_address("leaf"));
  CORE_ADDR ebp0 = image.reg(I386_EBP_REGNUM);
  EXPECT_EQ(get_frame_base(leaf), ebp0 + 8);
  EXPECT_EQ(get_frame_base_address(leaf), ebp0);

  // The caller's registers: EBP and EIP saved in the callee's frame, ESP just above it,
  // EFLAGS the callee's with the direction flag cleared and read-only.
  frame_info* middle = get_prev_frame(leaf);
  EXPECT_EQ(get_frame_pc(middle), image.get32(ebp0 + 4));
  EXPECT_EQ(get_frame_address_in_block(middle), image.get32(ebp0 + 4) - 1);
  EXPECT_EQ(get_frame_id(middle).code_addr, t::symbol_address("middle"));
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;
  frame_register(middle, I386_EBP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory);
  EXPECT_EQ(addr, ebp0);
  EXPECT_EQ(get_frame_register_unsigned(middle, I386_EBP_REGNUM), image.get32(ebp0));
  EXPECT_EQ(get_frame_register_unsigned(middle, I386_ESP_REGNUM), ebp0 + 8);
  frame_register(middle, I386_EFLAGS_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, not_lval);
  image.set(I386_EFLAGS_REGNUM, 0x646);
  EXPECT_EQ(get_frame_register_unsigned(frame_at(1), I386_EFLAGS_REGNUM), 0x246u);
  EXPECT_EQ(error_of([] {
              unsigned char b[4] = {};
              put_frame_register(frame_at(1), I386_EFLAGS_REGNUM, b);
            }),
            "Attempt to assign to an unmodifiable value.");
  // A saved register written in an outer frame goes to its stack slot.
  unsigned char b[4] = {0x78, 0x56, 0x34, 0x12};
  put_frame_register(frame_at(1), I386_EBP_REGNUM, b);
  EXPECT_EQ(image.get32(ebp0), 0x12345678u);
}

TEST(FrameChain, IdsSurviveAFlush) {
  Captured image("call");
  frame_id outer_id = get_frame_id(frame_at(2));
  EXPECT_TRUE(frame_id_p(outer_id));
  reinit_frame_cache();
  frame_info* found = frame_find_by_id(outer_id);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(frame_relative_level(found), 2);
  EXPECT_EQ(t::ProgramImage::function_of(found), "outer");
  // An id inner to every frame is not found.
  EXPECT_EQ(frame_find_by_id(frame_id_build(8, 0)), nullptr);
  EXPECT_EQ(frame_find_by_id(null_frame_id), nullptr);
  EXPECT_EQ(get_prev_frame(nullptr), get_current_frame());
}

// A frame held across a flush is found again by its level; while the cache stays, the
// frame held is the one given back.
TEST(FrameChain, FramesFoundAgainByLevel) {
  Captured image("call");
  frame_info* middle = frame_at(1);
  unsigned long generation = frame_cache_generation();
  EXPECT_EQ(frame_find_again(middle, 1, &generation), middle);
  reinit_frame_cache();
  EXPECT_NE(generation, frame_cache_generation());
  frame_info* again = frame_find_again(middle, 1, &generation);
  EXPECT_EQ(generation, frame_cache_generation());
  EXPECT_EQ(again, frame_at(1));
  EXPECT_EQ(t::ProgramImage::function_of(again), "middle");
  EXPECT_EQ(frame_find_again(again, 1, &generation), again);
  // The outermost frame, and a level beyond it.
  reinit_frame_cache();
  unsigned long before = generation;
  EXPECT_EQ(t::ProgramImage::function_of(frame_find_again(nullptr, 3, &generation)), "main");
  reinit_frame_cache();
  EXPECT_EQ(error_of([&] { frame_find_again(nullptr, 4, &before); }), "Frame 4 is no longer on the stack.");
}

TEST(FrameChain, PastMainAndLimit) {
  Captured image("call");
  frame_info* main_frame = frame_at(3);
  ASSERT_NE(main_frame, nullptr);
  EXPECT_EQ(get_prev_frame(main_frame), nullptr);
  // The setting takes effect on the same chain, without a flush.
  run("set backtrace past-main on");
  frame_info* beyond = get_prev_frame(main_frame);
  run("set backtrace past-main off");
  ASSERT_NE(beyond, nullptr);
  EXPECT_NE(t::ProgramImage::function_of(beyond), "main");

  run("set backtrace limit 2");
  EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"leaf", "middle"}));
  run("set backtrace limit 1");
  EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"leaf"}));
  run("set backtrace limit 0");
  EXPECT_EQ(t::ProgramImage::backtrace().size(), 4u);
  t::reset_output();
  run("show backtrace limit");
  run("show backtrace past-main");
  EXPECT_EQ(t::take_stdout(),
            "An upper bound on the number of backtrace levels is unlimited.\n"
            "Whether backtraces should continue past \"main\" is off.\n");
}

// Corruptions of the saved EBP and EIP in leaf's frame, and where each walk stops.
TEST(FrameChain, CorruptStacks) {
  struct Case {
    const char* what;
    int saved_ebp_delta;     // added to leaf's saved EBP slot, or
    bool saved_ebp_zero;     // the slot zeroed one frame further out
    bool return_into_leaf;   // leaf's return address made a pc inside leaf
    Names names;
    int stop_level;
    unwind_stop_reason reason;
  } cases[] = {
      {"caller inner to callee", -0x200, false, false, {"leaf", "middle"}, 1, UNWIND_INNER_ID},
      {"outermost by EBP 0", 0, true, false, {"leaf", "middle", "outer"}, 2, UNWIND_NULL_ID},
      // The saved EBP points at its own slot: middle's return address would be read from
      // the slot leaf's came from.
      {"caller's pc in the callee's slot", 0, false, false, {"leaf", "middle"}, 1, UNWIND_NO_SAVED_PC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Captured image("call");
    CORE_ADDR ebp0 = image.reg(I386_EBP_REGNUM);
    if (c.saved_ebp_zero)
      image.put32(image.get32(ebp0), 0);
    else
      image.put32(ebp0, ebp0 + c.saved_ebp_delta);
    reinit_frame_cache();
    EXPECT_EQ(t::ProgramImage::backtrace(), c.names);
    EXPECT_EQ(get_frame_unwind_stop_reason(frame_at(c.stop_level)), c.reason);
  }
  {
    // Leaf "returning" to itself with the same frame: the ids are identical.
    Captured image("call");
    CORE_ADDR ebp0 = image.reg(I386_EBP_REGNUM);
    image.put32(ebp0, ebp0);
    image.put32(ebp0 + 4, image.reg(I386_EIP_REGNUM) + 1);
    reinit_frame_cache();
    EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"leaf", "leaf"}));
    EXPECT_EQ(get_frame_unwind_stop_reason(frame_at(1)), UNWIND_SAME_ID);
    EXPECT_STREQ(frame_stop_reason_string(UNWIND_SAME_ID), "previous frame identical to this frame (corrupt stack?)");
  }
}

TEST(FrameChain, SignalHandlerFrames) {
  Captured image("signal");
  Names names = t::ProgramImage::backtrace();
  ASSERT_EQ(names.size(), 6u) << testing::PrintToString(names);
  EXPECT_EQ(names[0], "on_sigill");
  EXPECT_EQ(Names(names.begin() + 2, names.end()), (Names{"faulting", "middle", "outer", "main"}));
  frame_info* tramp = frame_at(1);
  EXPECT_EQ(get_frame_type(tramp), SIGTRAMP_FRAME);
  // Above a signal frame the pc is where the frame resumes, not a return address.
  frame_info* faulting = frame_at(2);
  EXPECT_EQ(get_frame_address_in_block(faulting), get_frame_pc(faulting));
  EXPECT_EQ(get_frame_base_address(tramp), 0u);
  // The interrupted frame's registers come from the signal context, EFLAGS included.
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;
  frame_register(faulting, I386_EFLAGS_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory);
  CORE_ADDR flags_addr = addr;
  frame_register(faulting, I386_EIP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory);
  EXPECT_EQ(flags_addr, addr + 8);  // eip at 56, eflags at 64 in the signal context
}

TEST(FrameChain, RegisterBytesAcrossRegisters) {
  t::ProgramImage image;
  image.set(I386_EAX_REGNUM, 0x44332211);
  image.set(I386_ECX_REGNUM, 0x88776655);
  image.set(I386_EIP_REGNUM, 0x1000);
  unsigned char buf[4] = {};
  ASSERT_TRUE(get_frame_register_bytes(get_current_frame(), I386_EAX_REGNUM, 6, 2, buf));
  EXPECT_EQ(buf[0], 0x77);
  EXPECT_EQ(buf[1], 0x88);
  ASSERT_TRUE(get_frame_register_bytes(get_current_frame(), I386_EAX_REGNUM, 2, 4, buf));
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 4), (std::vector<unsigned char>{0x33, 0x44, 0x55, 0x66}));
  // Frame 0's pc is the register cache's.
  EXPECT_EQ(get_frame_pc(get_current_frame()), 0x1000u);
}

TEST(FrameChain, NoProgramState) {
  t::ProgramImage image;
  struct Case {
    int regs, stack, memory;
    const char* message;
  } cases[] = {{0, 1, 1, "No registers."}, {1, 0, 1, "No stack."}, {1, 1, 0, "No memory."}, {0, 0, 0, "No registers."}};
  for (const Case& c : cases) {
    static const Case* now;
    now = &c;
    image.ops.has_registers = [] { return now->regs; };
    image.ops.has_stack = [] { return now->stack; };
    image.ops.has_memory = [] { return now->memory; };
    reinit_frame_cache();
    EXPECT_EQ(error_of([] { get_current_frame(); }), c.message);
    EXPECT_EQ(error_of([] { get_selected_frame("No frame selected."); }), "No frame selected.");
    EXPECT_EQ(deprecated_safe_get_selected_frame(), nullptr);
  }
}

// The unwinder list: dummy first, then prepended unwinders newest first, then the
// appended sniffers; the first to claim a frame describes it.
TEST(FrameChain, UnwinderOrder) {
  t::ProgramImage image;
  static std::vector<int> asked;
  static int claim;
  struct Claims {
    static int sniff(const frame_unwind* self, frame_info*, void**) {
      int id = self->type == NORMAL_FRAME ? 1 : 2;
      asked.push_back(id);
      return claim == id;
    }
    static void no_id(frame_info*, void**, frame_id*) {}
  };
  static const frame_unwind u1 = {NORMAL_FRAME, Claims::no_id, nullptr, nullptr, Claims::sniff, nullptr, nullptr};
  static const frame_unwind u2 = {SIGTRAMP_FRAME, Claims::no_id, nullptr, nullptr, Claims::sniff, nullptr, nullptr};
  frame_unwind_prepend_unwinder(current_dorvarch, &u1);
  frame_unwind_prepend_unwinder(current_dorvarch, &u2);
  claim = 1;
  reinit_frame_cache();
  EXPECT_EQ(get_frame_type(get_current_frame()), NORMAL_FRAME);
  EXPECT_EQ(asked, (std::vector<int>{2, 1}));
  asked.clear();
  claim = 2;
  reinit_frame_cache();
  EXPECT_EQ(get_frame_type(get_current_frame()), SIGTRAMP_FRAME);
  EXPECT_EQ(asked, (std::vector<int>{2}));
  // A frame whose unwinder gives no id is the outermost.
  EXPECT_EQ(get_prev_frame_1(get_current_frame()), nullptr);
  EXPECT_EQ(get_frame_unwind_stop_reason(get_current_frame()), UNWIND_NULL_ID);
  // The two stay on the architecture's list: claiming nothing, they leave the frames of
  // later tests to the real unwinders.
  claim = 0;
  reinit_frame_cache();
}

TEST(FrameChain, DebugTrace) {
  Captured image("call");
  run("set debug frame 1");
  t::reset_output();
  frame_info* main_frame = frame_at(3);
  EXPECT_EQ(get_prev_frame(main_frame), nullptr);
  reinit_frame_cache();
  run("set debug frame 0");
  std::string log = t::take_stderr();
  EXPECT_NE(log.find("{ get_prev_frame (this_frame=3) -> // inside main func}\n"), std::string::npos) << log;
  EXPECT_NE(log.find("{ get_prev_frame_1 (this_frame=0) -> {level=1,type=<unknown>,unwind=<unknown>,pc=<unknown>,"
                     "id=<unknown>,func=<unknown>} }\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("{ frame_pc_unwind (this_frame=-1) -> 0x"), std::string::npos);
  const std::string last = "{ reinit_frame_cache () }\n";
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

// Popping leaf's frame makes middle the innermost: the register cache takes middle's
// registers and the chain is rebuilt from them.
TEST(FrameChain, PopAndNewFrames) {
  Captured image("call");
  CORE_ADDR ebp0 = image.reg(I386_EBP_REGNUM);
  uint32_t ret = image.get32(ebp0 + 4);
  uint32_t saved_ebp = image.get32(ebp0);
  frame_pop(get_current_frame());
  EXPECT_EQ(image.reg(I386_EIP_REGNUM), ret);
  EXPECT_EQ(image.reg(I386_EBP_REGNUM), saved_ebp);
  EXPECT_EQ(image.reg(I386_ESP_REGNUM), ebp0 + 8);
  EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"middle", "outer", "main"}));
  // A detached frame at a given stack address and pc, for examining an arbitrary frame.
  frame_info* fi = create_new_frame(0x1234, t::symbol_address("outer") + 8);
  EXPECT_EQ(frame_relative_level(fi), 0);
  EXPECT_EQ(get_frame_pc(fi), t::symbol_address("outer") + 8);
  EXPECT_EQ(get_frame_base(fi), 0x1234u);
  EXPECT_EQ(t::ProgramImage::function_of(fi), "outer");
  // The outermost frame cannot be popped.
  EXPECT_EQ(error_of([] {
              frame_info* last = get_current_frame();
              while (get_prev_frame_1(last) != nullptr) last = get_prev_frame_1(last);
              frame_pop(last);
            }),
            "Cannot pop the initial frame.");
}

}  // namespace
