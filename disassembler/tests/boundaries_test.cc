// Instruction boundaries on real code: the printer walks the whole .text of this machine's
// 32-bit C library and C++ runtime, and every instruction must start and end where
// llvm-mc's disassembler puts it, apart from the cases listed in `expected_difference`.
//
// llvm-mc prints each instruction re-encoded, not as it was found: where its encoding is
// the bytes at hand, its length is exact; where it chose another encoding (a shorter
// displacement, a dropped prefix), its encoding is no longer than the original, and the
// two walks must meet again at the next instruction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disassembler/tests/dis_test_util.h"
#include "support/byte_reader.h"

namespace {

struct Insn {
  uint32_t pos;
  int length;
  std::string text;
};

struct PeerInsn {
  std::string text;
  std::vector<int> enc;  // -1 for a byte left to a fixup
};

std::vector<uint8_t> read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The contents of the ELF32 section named .text, read from the section headers.
bool text_section(const std::vector<uint8_t>& file, std::vector<uint8_t>* out) {
  ixo::ByteReader r(file.data(), file.size());
  uint32_t shoff;
  uint16_t shentsize, shnum, shstrndx;
  if (file.size() < 52 || file[4] != 1 || !r.seek(0x20) || !r.get_u32(shoff) ||
      !r.seek(0x2e) || !r.get_u16(shentsize) || !r.get_u16(shnum) || !r.get_u16(shstrndx))
    return false;
  auto header = [&](unsigned i, uint32_t* name, uint32_t* off, uint32_t* size) {
    return r.seek(uint64_t{shoff} + uint64_t{i} * shentsize) && r.get_u32(*name) &&
           r.skip(12) && r.get_u32(*off) && r.get_u32(*size);
  };
  uint32_t strname, stroff, strsize;
  if (!header(shstrndx, &strname, &stroff, &strsize)) return false;
  for (unsigned i = 0; i < shnum; ++i) {
    uint32_t name, off, size;
    if (!header(i, &name, &off, &size)) return false;
    if (!ixo::range_inside(uint64_t{stroff} + name, 6, file.size())) continue;
    if (std::string(reinterpret_cast<const char*>(&file[stroff + name])) != ".text") continue;
    if (!ixo::range_inside(off, size, file.size())) return false;
    out->assign(file.begin() + off, file.begin() + off + size);
    return true;
  }
  return false;
}

std::vector<Insn> walk(const std::vector<uint8_t>& code, const char* options) {
  std::vector<Insn> v;
  std::string text;
  disassemble_info info;
  init_disassemble_info(&info, &text, ixo::test::append_output);
  info.buffer = code.data();
  info.buffer_length = static_cast<unsigned>(code.size());
  info.mach = ixo::test::kI386;
  info.options = options;
  for (uint32_t pc = 0; pc < code.size();) {
    text.clear();
    int n = print_insn_i386(pc, &info);
    if (n <= 0) break;
    v.push_back({pc, n, text});
    pc += static_cast<uint32_t>(n);
  }
  return v;
}

bool peer_walk(const std::vector<uint8_t>& code, std::vector<PeerInsn>* out) {
  char path[] = "/tmp/ixo-disasm-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "w");
  for (uint8_t b : code) std::fprintf(f, "0x%02x\n", b);
  std::fclose(f);
  std::string cmd = std::string("llvm-mc --disassemble -triple=i686 -show-encoding ") + path +
                    " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    unlink(path);
    return false;
  }
  char line[512];
  PeerInsn lock;
  bool have_lock = false;
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    size_t e = s.find("# encoding: [");
    if (e == std::string::npos) continue;
    PeerInsn insn;
    size_t a = s.find_first_not_of(" \t");
    insn.text = s.substr(a, s.find_last_not_of(" \t", e - 1) + 1 - a);
    for (size_t q = e + 13; q < s.size() && s[q] != ']';) {
      insn.enc.push_back(s[q] == '0' ? static_cast<int>(std::strtol(&s[q], nullptr, 16)) : -1);
      q = s.find_first_of(",]", q);
      if (q != std::string::npos && s[q] == ',') ++q;
    }
    // llvm-mc shows a lock prefix as an instruction of its own line.
    if (insn.text == "lock") {
      lock = insn;
      have_lock = true;
      continue;
    }
    if (have_lock) {
      insn.enc.insert(insn.enc.begin(), lock.enc.begin(), lock.enc.end());
      insn.text = "lock " + insn.text;
      have_lock = false;
    }
    out->push_back(insn);
  }
  pclose(p);
  unlink(path);
  return !out->empty();
}

// Where this printer and the peer part ways by design: instruction sets newer than the
// printer's tables, and a segment prefix that no operand uses (the notrack prefix 0x3e
// of indirect branches), which the printer shows as a prefix of its own.
bool expected_difference(const Insn& ours, const PeerInsn& peer) {
  static const char* const newer[] = {"xbegin", "xabort", "xend",  "xtest",  "rdpkru",
                                      "wrpkru", "rdrand", "rdseed", "endbr", "rdpid"};
  if (ours.text.rfind("(bad)", 0) == 0)
    for (const char* n : newer)
      if (peer.text.rfind(n, 0) == 0) return true;
  if (ours.text == "ds" && (peer.text.rfind("jmpl\t*", 0) == 0 ||
                            peer.text.rfind("calll\t*", 0) == 0))
    return true;
  return false;
}

void compare_with_peer(const char* path) {
  std::vector<uint8_t> file = read_file(path);
  std::vector<uint8_t> code;
  bool cut = false;  // the instructions at the end were cut off
  if (file.empty() || !text_section(file, &code)) GTEST_SKIP() << "no .text in " << path;
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  // Under the sanitizers the whole walk takes too long for the suite: a slice of it.
  if (code.size() > (256u << 10)) {
    code.resize(256u << 10);
    cut = true;
  }
#endif
#endif
  std::vector<PeerInsn> peer;
  if (!peer_walk(code, &peer)) GTEST_SKIP() << "llvm-mc is not available";
  std::vector<Insn> ours = walk(code, nullptr);
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours.back().pos + static_cast<uint32_t>(ours.back().length), code.size());

  // Intel syntax decodes the same lengths.
  std::vector<Insn> intel = walk(code, "intel");
  ASSERT_EQ(intel.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i)
    ASSERT_EQ(intel[i].length, ours[i].length) << std::hex << ours[i].pos;

  auto matches = [&](uint64_t pos, const std::vector<int>& enc) {
    if (pos + enc.size() > code.size()) return false;
    for (size_t k = 0; k < enc.size(); ++k)
      if (enc[k] >= 0 && code[pos + k] != enc[k]) return false;
    return true;
  };

  // Three peer instructions from k on lie byte for byte at pos.
  auto chain = [&](size_t k, uint64_t pos) {
    for (size_t n = 0; n < 3 && k + n < peer.size(); ++n) {
      if (!matches(pos, peer[k + n].enc)) return false;
      pos += peer[k + n].enc.size();
    }
    return true;
  };

  size_t i = 0, k = 0, agreed = 0, reencoded = 0, unexpected = 0, expected = 0;
  size_t run = 0;  // re-encoded instructions in a row
  while (i < ours.size() && k < peer.size()) {
    const Insn& o = ours[i];
    const PeerInsn& p = peer[k];
    if (cut && o.pos + 16 > code.size()) break;
    bool same = matches(o.pos, p.enc);
    if (same && static_cast<int>(p.enc.size()) == o.length) {
      ++agreed;
      run = 0;
      ++i;
      ++k;
      continue;
    }
    if (!same && static_cast<int>(p.enc.size()) <= o.length && run < 64) {
      ++reencoded;
      ++run;
      ++i;
      ++k;
      continue;
    }
    if (expected_difference(o, p)) {
      ++expected;
    } else if (++unexpected <= 20) {
      ADD_FAILURE() << path << " +0x" << std::hex << o.pos << ": ours " << std::dec << o.length
                    << " \"" << o.text << "\", llvm-mc " << p.enc.size() << " \"" << p.text
                    << "\"";
    }
    // Meet again at the first later boundary of ours where the peer's instructions lie
    // byte for byte.
    run = 0;
    bool met = false;
    for (size_t di = 1; di < 64 && i + di < ours.size() && !met; ++di)
      for (size_t dk = 1; dk < 64 && k + dk < peer.size(); ++dk)
        if (chain(k + dk, ours[i + di].pos)) {
          i += di;
          k += dk;
          met = true;
          break;
        }
    if (!met) {
      ADD_FAILURE() << path << " +0x" << std::hex << o.pos << ": the walks do not meet again";
      break;
    }
  }
  EXPECT_EQ(unexpected, 0u);
  // Nearly every instruction is confirmed byte for byte.
  EXPECT_GT(agreed, ours.size() * 9 / 10) << reencoded << " re-encoded, " << expected
                                          << " expected differences";
}

TEST(Boundaries, CLibraryText) { compare_with_peer("/usr/lib/i386-linux-gnu/libc.so.6"); }

TEST(Boundaries, CxxRuntimeText) { compare_with_peer("/usr/lib32/libstdc++.so.6"); }

}  // namespace
