// The helpers of kalvo_run.h.
#include "tests/kalvo/kalvo_run.h"

#include <sstream>

#include "tests/harness/peer_text.h"

namespace kalvo_test {

// Turns tool output into values a test can compare, and builds profile data byte by byte. The
// writer methods append to one byte string and return the writer, so records land in call order.
// Nothing checks that a record suits the layout or version chosen at the start, so the caller must
// pair them.
std::map<std::string, uint32_t> symbol_addresses(const std::string& path) {
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {"--symbols", path};
  ixo::test::RunResult r = ixo::test::run(spec);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, uint32_t> out;
  std::istringstream in(r.out);
  std::string line, name;
  while (std::getline(in, line)) {
    std::string text = ixo::test::peer_trim(line);
    if (text.rfind("Name: ", 0) == 0) name = ixo::test::peer_before_paren(text.substr(6));
    // The name comes from an earlier line, so it must outlive the loop pass. For a repeated name,
    // emplace keeps the first value.
    if (text.rfind("Value: ", 0) == 0 && !name.empty())
      out.emplace(name, ixo::test::peer_number(text.substr(7)));
  }
  return out;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

std::string line_ending(const std::string& text, const std::string& suffix) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
      return line;
  return "";
}

GmonWriter GmonWriter::old_layout(uint32_t lowpc, uint32_t highpc,
                                  const std::vector<uint16_t>& bins, int rate) {
  // Raw skips the "gmon" prefix, which the old layout lacks.
  GmonWriter w{Raw{}};
  uint32_t header = rate >= 0 ? 32 : 12;
  // The third word is a size in bytes, header included: 3 bins with a rate give 32 + 2 * 3 = 38.
  w.u32(lowpc).u32(highpc).u32(header + 2 * static_cast<uint32_t>(bins.size()));
  if (rate >= 0) {
    w.u32(0x51879).u32(static_cast<uint32_t>(rate));
    w.bytes_.append(12, '\0');
  }
  for (uint16_t b : bins) w.u16(b);
  return w;
}

GmonWriter& GmonWriter::histogram(uint32_t lowpc, uint32_t highpc,
                                  const std::vector<uint16_t>& bins, uint32_t rate,
                                  const std::string& dimension, char abbrev) {
  u8(0).u32(lowpc).u32(highpc).u32(static_cast<uint32_t>(bins.size())).u32(rate);
  std::string dim = dimension;
  // Pads or cuts to 15 bytes, so the field and the abbreviation always fill 16.
  dim.resize(15, '\0');
  bytes_ += dim;
  bytes_ += abbrev;
  for (uint16_t b : bins) u16(b);
  return *this;
}

GmonWriter& GmonWriter::arc(uint32_t from, uint32_t self, uint32_t count) {
  return u8(1).u32(from).u32(self).u32(count);
}

GmonWriter& GmonWriter::old_arc(uint32_t from, uint32_t self, uint32_t count) {
  return u32(from).u32(self).u32(count);
}

GmonWriter& GmonWriter::blocks(const std::vector<std::pair<uint32_t, uint32_t>>& address_count) {
  u8(2).u32(static_cast<uint32_t>(address_count.size()));
  for (auto [address, count] : address_count) u32(address).u32(count);
  return *this;
}

GmonWriter& GmonWriter::blocks_v0(const std::vector<std::pair<uint32_t, uint32_t>>& address_count) {
  u8(2).u32(static_cast<uint32_t>(address_count.size()));
  // The explicit length keeps the closing NUL, which a plain literal conversion would drop.
  raw(std::string("prog.c\0", 7));
  for (auto [address, count] : address_count) {
    // Count comes before address here, the reverse of blocks().
    u32(count).u32(address);
    raw(std::string("fn\0prog.c\0", 10));
    u32(1);
  }
  return *this;
}

std::vector<uint16_t> bins_for(uint32_t lowpc, uint32_t bins,
                               const std::vector<std::pair<uint32_t, uint16_t>>& address_samples) {
  std::vector<uint16_t> out(bins);
  // Samples in one bin add up: lowpc + 8 and lowpc + 11 both land in bin 2. An address past the
  // last bin makes at() throw.
  for (auto [address, samples] : address_samples) out.at((address - lowpc) / 4) += samples;
  return out;
}

}  // namespace kalvo_test
