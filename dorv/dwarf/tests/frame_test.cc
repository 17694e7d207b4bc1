// Call-frame information: the rows of real .eh_frame and .debug_frame sections against
// llvm-dwarfdump's, unwinding stacks that programs captured of themselves (optimised code
// without frame pointers only the call-frame information unwinds), and corrupt entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dorv/dwarf/frame.h"
#include "dorv/dwarf/frame_cfi.h"
#include "dorv/frame/tests/program_image.h"
#include "dorv/i386/i386_tdep.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/lookup.h"
#include "dorv/value/findvar.h"
#include "dorv/value/value.h"

namespace t = ixo::dorv::test;

namespace {

using Names = std::vector<std::string>;

std::string fixture(const char* name) { return std::string(IXO_FIXTURE_DIR) + "/" + name; }

// The rows llvm-dwarfdump prints for the FDE that starts at START: pc -> "CFA=...: ...".
std::map<CORE_ADDR, std::string> peer_rows(const std::string& file, const char* option, CORE_ADDR start) {
  std::string cmd = "llvm-dwarfdump " + std::string(option) + " " + file;
  FILE* p = popen(cmd.c_str(), "r");
  std::map<CORE_ADDR, std::string> rows;
  char line[512];
  char want[32];
  snprintf(want, sizeof want, "pc=%08x...", start);
  bool in_fde = false;
  while (p != nullptr && fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    if (s.find(" FDE ") != std::string::npos || s.find(" CIE") != std::string::npos)
      in_fde = s.find(want) != std::string::npos;
    unsigned pc;
    int used = 0;
    if (in_fde && sscanf(line, " 0x%x: %n", &pc, &used) == 1 && used > 0) {
      std::string row = s.substr(used);
      while (!row.empty() && (row.back() == '\n' || row.back() == ' ')) row.pop_back();
      rows[pc] = row;
    }
  }
  if (p != nullptr) pclose(p);
  return rows;
}

const char* column_name(ULONGEST column) {
  static const char* const names[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "EIP"};
  return column < 9 ? names[column] : "?";
}

std::string signed_text(LONGEST v) { return (v < 0 ? "-" : "+") + std::to_string(v < 0 ? -v : v); }

// Our row at PC in llvm-dwarfdump's notation (the rules an -O0 function uses).
std::string our_row(CORE_ADDR pc) {
  CORE_ADDR start = pc;
  cfi_fde* fde = dwarf2_frame_find_fde(&start);
  if (fde == nullptr) return "<no FDE>";
  cfi_frame_state fs;
  dwarf2_frame_state_at(fde, start, pc, &fs);
  std::string row = "CFA=" + std::string(column_name(fs.cfa_reg)) + signed_text(fs.cfa_offset) + ":";
  const char* sep = " ";
  for (ULONGEST column = 0; column < fs.regs.size(); column++) {
    if (fs.regs[column].how != rule_saved_offset) continue;
    row += sep + std::string(column_name(column)) + "=[CFA" + signed_text(fs.regs[column].loc.offset) + "]";
    sep = ", ";
  }
  return row;
}

TEST(DwarfFrame, RowsAgreeWithThePeer) {
  struct Case {
    const char* program;
    const char* option;
  } cases[] = {{"frame_capture_eh", "--eh-frame"}, {"frame_capture_dbg", "--debug-frame"},
               {"frame_capture_cfi", "--eh-frame"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    t::ProgramImage image;
    image.load_program(fixture(c.program));
    for (const char* function : {"leaf", "middle", "outer", "main"}) {
      SCOPED_TRACE(function);
      CORE_ADDR f = t::symbol_address(function);
      std::map<CORE_ADDR, std::string> rows = peer_rows(fixture(c.program), c.option, f);
      ASSERT_FALSE(rows.empty());
      if (std::string(c.program) != "frame_capture_cfi") {
        // An -O0 function: the entry row, after push %ebp, after mov %esp,%ebp.
        EXPECT_EQ(rows[f], "CFA=ESP+4: EIP=[CFA-4]");
        EXPECT_EQ(rows[f + 1], "CFA=ESP+8: EBP=[CFA-8], EIP=[CFA-4]");
        EXPECT_EQ(rows[f + 3], "CFA=EBP+8: EBP=[CFA-8], EIP=[CFA-4]");
      }
      for (const auto& [pc, row] : rows) EXPECT_EQ(our_row(pc), row) << std::hex << pc;
      // The end of the FDE's range is outside it.
      CORE_ADDR start = f;
      cfi_fde* fde = dwarf2_frame_find_fde(&start);
      ASSERT_NE(fde, nullptr);
      CORE_ADDR end = start + fde->address_range;
      CORE_ADDR probe = end;
      cfi_fde* next = dwarf2_frame_find_fde(&probe);
      EXPECT_TRUE(next != fde);
    }
  }
}

struct Captured : t::ProgramImage {
  Captured(const char* program, const char* mode) {
    load_program(fixture(program));
    load_capture(t::run_capture(program, mode));
  }
};

TEST(DwarfFrame, UnwindsCapturedStacks) {
  struct Case {
    const char* program;
    const char* mode;
    Names names;
  } cases[] = {
      {"frame_capture_cfi", "call", {"leaf", "middle", "outer", "main"}},
      {"frame_capture_eh", "call", {"leaf", "middle", "outer", "main"}},
      {"frame_capture_dbg", "call", {"leaf", "middle", "outer", "main"}},
      {"frame_capture_cfi", "signal", {"on_sigill", "", "faulting", "middle", "outer", "main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.mode);
    Captured image(c.program, c.mode);
    Names names = t::ProgramImage::backtrace();
    ASSERT_EQ(names.size(), c.names.size()) << testing::PrintToString(names);
    for (size_t i = 0; i < names.size(); i++)
      if (!c.names[i].empty()) EXPECT_EQ(names[i], c.names[i]) << i;
    frame_info* fi = get_current_frame();
    for (frame_info* prev; (prev = get_prev_frame(fi)) != nullptr; fi = prev) {
    }
    // The walk ends at main by the backtrace policy, not by a stop reason.
    EXPECT_EQ(get_frame_unwind_stop_reason(fi), UNWIND_NO_REASON);
    // The caller's registers as the call-frame rules give them: EFLAGS keeps its value (a
    // register), ESP is the CFA (a value), EIP is saved at CFA - 4.
    frame_info* caller = get_prev_frame(get_current_frame());
    int optimized, realnum;
    lval_type lval;
    CORE_ADDR addr;
    if (std::string(c.mode) == "call") {
      frame_register(caller, I386_EFLAGS_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
      EXPECT_EQ(lval, lval_register);
      frame_register(caller, I386_ESP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
      EXPECT_EQ(lval, not_lval);
      CORE_ADDR cfa = get_frame_register_unsigned(caller, I386_ESP_REGNUM);
      frame_register(caller, I386_EIP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
      EXPECT_EQ(lval, lval_memory);
      EXPECT_EQ(addr, cfa - 4);
      // Frame ids agree with the prologue unwinder's: the stack address is the CFA.
      EXPECT_EQ(get_frame_id(get_current_frame()).stack_addr, cfa);
    }
  }
}

// Copies a program with one 32-bit word of its .eh_frame replaced.
std::string patched_copy(const std::string& program, const std::string& out, size_t section_offset, uint32_t word) {
  zel* file = zel_openr(program.c_str(), "default");
  EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
  zel_section* eh = zel_get_section_by_name(file, ".eh_frame");
  size_t file_offset = static_cast<size_t>(eh->contents_position) + section_offset;
  zel_close(file);
  std::ifstream in(program, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  memcpy(&bytes[file_offset], &word, 4);
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

// The offset of the last entry of the program's .eh_frame, and the section's size.
std::pair<size_t, size_t> last_entry(const std::string& program) {
  zel* file = zel_openr(program.c_str(), "default");
  EXPECT_TRUE(file != nullptr && zel_check_format(file, zel_object));
  zel_section* eh = zel_get_section_by_name(file, ".eh_frame");
  std::vector<unsigned char> data(eh->size);
  zel_get_section_contents(file, eh, data.data(), 0, eh->size);
  zel_close(file);
  size_t off = 0, last = 0;
  while (off + 4 <= data.size()) {
    uint32_t len;
    memcpy(&len, &data[off], 4);
    if (len == 0) break;
    last = off;
    off += 4 + len;
  }
  return {last, data.size()};
}

TEST(DwarfFrame, CorruptEntriesAreSkipped) {
  std::string program = fixture("frame_capture_cfi");
  auto [last, size] = last_entry(program);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t word;
  } cases[] = {
      {"a length past the section", last, 0x7ffffff0},
      {"a CIE pointer outside the section", last + 4, 0x7ffffff0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string copy = patched_copy(program, ::testing::TempDir() + "/cfi_corrupt_" + std::to_string(getpid()),
                                    c.offset, c.word);
    Captured image("frame_capture_cfi", "call");
    free_all_objfiles();
    stop_whining = 10;  // set complaints 10
    t::reset_output();
    image.load_program(copy);
    stop_whining = 0;
    std::string err = t::take_stderr();
    EXPECT_NE(err.find("Corrupt data in /"), std::string::npos) << err;
    EXPECT_NE(err.find("cfi_corrupt_" + std::to_string(getpid()) + ":.eh_frame..."), std::string::npos) << err;
    // The entries before the corrupt one still unwind the optimised code.
    EXPECT_EQ(t::ProgramImage::backtrace(), (Names{"leaf", "middle", "outer", "main"}));
    unlink(copy.c_str());
  }
}

// Hand-written entries: each function's frame unwound from a small stack image.
struct Cases : t::ProgramImage {
  static constexpr CORE_ADDR kStack = 0x9000;
  std::string log;
  Cases() {
    stop_whining = 10;
    t::reset_output();
    load_program(fixture("dwarf_cfi_cases"));
    log = t::take_stderr();
    map(kStack - 0x100, std::vector<unsigned char>(0x200));
  }
  ~Cases() { stop_whining = 0; }
  // Frame 0 at PC with esp = ebp = kStack; the word at kStack + 4 is a return address into
  // f_plain.
  frame_info* at(const char* function, int offset) {
    set(I386_ESP_REGNUM, kStack);
    set(I386_EBP_REGNUM, kStack);
    put32(kStack, 0x8100);
    put32(kStack + 4, t::symbol_address("f_plain") + 8);
    put32(kStack + 8, t::symbol_address("f_plain") + 8);
    set(I386_EIP_REGNUM, t::symbol_address(function) + offset);
    t::reset_output();
    return get_current_frame();
  }
  bool has_fde(const char* function) {
    CORE_ADDR pc = t::symbol_address(function) + 4;
    return dwarf2_frame_find_fde(&pc) != nullptr;
  }
};

TEST(DwarfFrameEntries, Reading) {
  Cases c;
  for (const char* f : {"f_plain", "f_forward", "f_undef", "f_valoff", "f_restore", "f_unspec", "f_zs", "f_zplr",
                        "f_remember"})
    EXPECT_TRUE(c.has_fde(f)) << f;
  // The version 2 CIE ends the section's reading.
  EXPECT_FALSE(c.has_fde("f_after"));
  EXPECT_NE(c.log.find("Corrupt data in "), std::string::npos) << c.log;
  EXPECT_NE(c.log.find("dwarf_cfi_cases:.debug_frame"), std::string::npos) << c.log;
  // An FDE's range ends before the next function.
  CORE_ADDR end = t::symbol_address("f_plain") + 16;
  CORE_ADDR pc = end;
  cfi_fde* fde = dwarf2_frame_find_fde(&pc);
  ASSERT_NE(fde, nullptr);
  EXPECT_EQ(pc, t::symbol_address("f_forward"));
}

TEST(DwarfFrameEntries, Unwinding) {
  Cases c;
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;

  // The three rows of a frame set-up; the caller's eip at CFA - 4, its esp the CFA.
  struct Row {
    int offset;
    CORE_ADDR cfa;
  } rows[] = {{0, Cases::kStack + 4}, {1, Cases::kStack + 8}, {3, Cases::kStack + 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.offset);
    frame_info* f = c.at("f_plain", r.offset);
    EXPECT_EQ(get_frame_id(f).stack_addr, r.cfa);
    frame_info* caller = get_prev_frame(f);
    ASSERT_NE(caller, nullptr);
    frame_register(caller, I386_EIP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
    EXPECT_EQ(lval, lval_memory);
    EXPECT_EQ(addr, r.cfa - 4);
    EXPECT_EQ(get_frame_register_unsigned(caller, I386_ESP_REGNUM), r.cfa);
    frame_register(caller, I386_EBP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
    EXPECT_EQ(lval, r.offset == 0 ? lval_register : lval_memory);
  }
  // A CIE read on demand serves its FDE: CFA = esp + 8.
  EXPECT_EQ(get_frame_id(c.at("f_forward", 4)).stack_addr, Cases::kStack + 8);
  // An undefined return address: no id, so the frame is the outermost.
  frame_info* undef = c.at("f_undef", 4);
  EXPECT_FALSE(frame_id_p(get_frame_id(undef)));
  EXPECT_EQ(get_prev_frame(undef), nullptr);
  EXPECT_EQ(get_frame_unwind_stop_reason(undef), UNWIND_NULL_ID);
  // val_offset: the caller's esp is a value.
  frame_info* valoff = get_prev_frame(c.at("f_valoff", 4));
  frame_register(valoff, I386_ESP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, not_lval);
  EXPECT_EQ(get_frame_register_unsigned(valoff, I386_ESP_REGNUM), Cases::kStack + 4);
  // restore_state with nothing remembered complains and keeps the rules.
  frame_info* restore = c.at("f_restore", 4);
  EXPECT_EQ(get_frame_id(restore).stack_addr, Cases::kStack + 4);
  EXPECT_NE(t::take_stderr().find("bad CFI data; mismatched DW_CFA_restore_state at 0x"), std::string::npos);
  // A remembered row brings its CFA rule back with the register rules.
  for (const Row& r : {Row{1, Cases::kStack + 8}, Row{3, Cases::kStack + 4}, Row{5, Cases::kStack + 8}})
    EXPECT_EQ(get_frame_id(c.at("f_remember", r.offset)).stack_addr, r.cfa) << r.offset;
  // Columns below the highest one named, left unspecified, are the same value (each
  // frame complains; the counts start afresh here).
  clear_complaints(symfile_complaints, 0, 0);
  frame_info* unspec = get_prev_frame(c.at("f_unspec", 4));
  frame_register(unspec, I386_EAX_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_register);
  EXPECT_EQ(realnum, I386_EAX_REGNUM);
  frame_register(unspec, I386_EBX_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory);
  EXPECT_EQ(addr, Cases::kStack + 4 - 8);
  EXPECT_NE(t::take_stderr().find("incomplete CFI data; unspecified registers (e.g., eax) at 0x"),
            std::string::npos);
  // The S augmentation makes a signal frame.
  EXPECT_EQ(get_frame_type(c.at("f_zs", 4)), SIGTRAMP_FRAME);
  EXPECT_EQ(get_frame_id(c.at("f_zplr", 4)).stack_addr, Cases::kStack + 4);
}

// Entries of a section whose writer misaligned them: a CIE that ends at offset 14 (two
// bytes of padding follow), then an FDE at 16; an FDE that ends at 52 and four bytes of
// garbage, then an FDE at 56. The first is found again at the next multiple of 4, the
// last at the next multiple of 8, each with its complaint.
TEST(DwarfFrameEntries, MisalignedEntriesAreFoundAgain) {
  Cases c;
  const std::vector<unsigned char> bytes = {
      0x0a, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 1, 0x7c, 8, 0,     // CIE: version 1, "", 1, -4, eip
      0, 0,                                                          // padding to 16
      0x0c, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 0x10, 0, 0, 0,    // FDE 0x1000, 16 bytes
      0x10, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x10, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,  // FDE 0x1010
      0xf0, 0xff, 0xff, 0xff,                                        // garbage to 56
      0x0c, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x10, 0, 0, 0x10, 0, 0, 0,    // FDE 0x1020
  };
  ASSERT_EQ(bytes.size(), 72u);
  objfile* objf = object_files;
  ASSERT_NE(objf, nullptr);
  // The records point into the contents, which must live as long as the object file.
  auto* contents = static_cast<unsigned char*>(obstack_alloc(&objf->objfile_obstack, bytes.size()));
  memcpy(contents, bytes.data(), bytes.size());
  zel_section section{};
  section.name = ".debug_frame";
  section.size = bytes.size();
  dwarf2_frame_clear(objf);
  clear_complaints(symfile_complaints, 0, 0);
  t::reset_output();
  dwarf2_frame_decode_bytes(objf, &section, contents, false);
  std::string err = t::take_stderr();
  EXPECT_NE(err.find(":.debug_frame; align 4 workaround apparently succeeded"), std::string::npos) << err;
  EXPECT_NE(err.find(":.debug_frame; align 8 workaround apparently succeeded"), std::string::npos) << err;
  for (CORE_ADDR pc : {0x1004u, 0x1014u, 0x1024u}) {
    CORE_ADDR start = pc;
    EXPECT_NE(dwarf2_frame_find_fde(&start), nullptr) << std::hex << pc;
    EXPECT_EQ(start, pc - 4);
  }
}

// The architecture's hooks: a renumbering of the registers the program names (here ebp
// and ebx trade places, for .debug_frame only) and a rule of its own for a register the
// program leaves alone (eax undefined in the caller).
int seen_eh_frame = -1;
int swap_ebp_ebx(dorvarch*, int regnum, int eh_frame_p) {
  seen_eh_frame = eh_frame_p;
  if (eh_frame_p) return regnum;
  return regnum == 5 ? 3 : regnum == 3 ? 5 : regnum;
}
void eax_undefined(dorvarch* arch, int regnum, cfi_register_rule* reg, frame_info* next_frame) {
  dwarf2_frame_default_init_reg(arch, regnum, reg, next_frame);
  if (regnum == I386_EAX_REGNUM) reg->how = rule_undefined;
}

TEST(DwarfFrameEntries, ArchitectureHooks) {
  Cases c;
  int optimized, realnum;
  lval_type lval;
  CORE_ADDR addr;
  dwarf2_frame_set_adjust_regnum(current_dorvarch, swap_ebp_ebx);
  dwarf2_frame_set_init_reg(current_dorvarch, eax_undefined);
  frame_info* caller = get_prev_frame(c.at("f_plain", 1));
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(seen_eh_frame, 0);
  // The saved ebp of the program is ebx's; the return address column (8) is as it was.
  frame_register(caller, I386_EBX_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory);
  EXPECT_EQ(addr, Cases::kStack);
  frame_register(caller, I386_EBP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_register);
  frame_register(caller, I386_EIP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(addr, Cases::kStack + 4);
  frame_register(caller, I386_EAX_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(optimized, 1);
  EXPECT_EQ(lval, not_lval);
  // Without them the numbers and rules are the program's own again.
  dwarf2_frame_set_adjust_regnum(current_dorvarch, nullptr);
  dwarf2_frame_set_init_reg(current_dorvarch, dwarf2_frame_default_init_reg);
  EXPECT_EQ(dwarf2_frame_adjust_regnum(current_dorvarch, 5, 0), 5);
  caller = get_prev_frame(c.at("f_plain", 1));
  frame_register(caller, I386_EBP_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_memory);
  frame_register(caller, I386_EAX_REGNUM, &optimized, &lval, &addr, &realnum, nullptr);
  EXPECT_EQ(lval, lval_register);
}

// Parameters read through their DWARF locations in each frame of a captured -O0 stack:
// leaf (x = 14), middle (x = 7, signal_mode = 0), outer (x = 4). The values live in the
// frames' stack slots, which the image holds.
TEST(DwarfFrame, ParametersInCapturedFrames) {
  Captured image("frame_capture_dbg", "call");
  struct Expect {
    int level;
    const char* name;
    uint32_t value;
  } cases[] = {{0, "x", 14}, {1, "x", 7}, {1, "signal_mode", 0}, {2, "x", 4}};
  for (const Expect& e : cases) {
    SCOPED_TRACE(std::to_string(e.level) + " " + e.name);
    frame_info* fi = get_current_frame();
    for (int i = 0; i < e.level; i++) fi = get_prev_frame(fi);
    const block* b = block_for_pc(get_frame_address_in_block(fi));
    ASSERT_NE(b, nullptr);
    symbol* sym = lookup_symbol(e.name, b, VAR_DOMAIN, nullptr, nullptr);
    ASSERT_NE(sym, nullptr);
    value* v = read_var_value(sym, fi);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(VALUE_LVAL(v), lval_memory);
    EXPECT_EQ(image.get32(VALUE_ADDRESS(v) + value_offset(v)), e.value);
  }
}

}  // namespace
