#include "tests/trasko/trasko_run.h"

#include <cstring>
#include <sstream>

namespace trasko_test {

namespace {

RunResult readobj(const std::string& option, const std::string& path) {
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = {option, path};
  return ixo::test::run(spec);
}

// The text of `key: VALUE (n)` without the number in parentheses.
std::string field(const std::string& line, const std::string& key) {
  size_t at = line.find(key);
  std::string value = line.substr(at + key.size());
  size_t paren = value.rfind(" (");
  return paren == std::string::npos ? value : value.substr(0, paren);
}

// Pairs each "Name:" with the next `second:` field of the same record: the field's text
// without the number in parentheses, or all of it when `whole`.
std::vector<std::string> pairs(const std::string& text, const std::string& second, bool whole = false) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string name;
  const std::string key = "    " + second + ": ";
  for (std::string line; std::getline(in, line);) {
    if (line.find("    Name: ") == 0) name = field(line, "Name: ");
    else if (line.find(key) == 0) out.push_back(name + " " + (whole ? line.substr(key.size()) : field(line, second + ": ")));
  }
  return out;
}

}  // namespace

std::string put_fixture(const ScratchDir& dir, const std::string& name, const std::string& as) {
  return dir.write(as.empty() ? name : as, lister_test::fixture_bytes(name), 0755);
}

std::vector<std::string> sections(const std::string& path) {
  RunResult r = readobj("-S", path);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = pairs(r.out, "Type");
  if (!out.empty() && out[0].find(" SHT_NULL") != std::string::npos) out.erase(out.begin());
  return out;
}

std::vector<std::string> symbols(const std::string& path) {
  RunResult r = readobj("--symbols", path);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = pairs(r.out, "Binding");
  if (!out.empty() && out[0][0] == ' ') out.erase(out.begin());
  return out;
}

std::vector<std::string> symbol_field(const std::string& path, const std::string& field_name) {
  RunResult r = readobj("--symbols", path);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = pairs(r.out, field_name, true);
  // Symbols without a name (the null symbol) have none to pair.
  std::erase_if(out, [](const std::string& entry) { return entry[0] == ' '; });
  return out;
}

std::vector<std::string> symbol_types(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& entry : symbol_field(path, "Type")) {
    size_t open = entry.rfind('('), close = entry.rfind(')');
    if (open != std::string::npos && close > open)
      out.push_back(entry.substr(0, entry.find(' ')) + " " + entry.substr(open + 1, close - open - 1));
  }
  return out;
}

bool has_section_starting(const std::vector<std::string>& list, const std::string& prefix) {
  for (const std::string& s : list)
    if (s.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
  for (const std::string& s : list)
    if (s == entry) return true;
  return false;
}

std::string run_program(const std::string& path, int* status) {
  ixo::test::RunSpec spec;
  spec.program = path;
  RunResult r = ixo::test::run(spec);
  if (status != nullptr) *status = r.status;
  return r.out;
}

std::string readobj_text(const std::string& option, const std::string& path) {
  return readobj(option, path).out;
}

std::string elflint(const std::string& path) {
  ixo::test::RunSpec spec;
  spec.program = "/usr/bin/eu-elflint";
  spec.args = {"--quiet", path};
  RunResult r = ixo::test::run(spec);
  // The fixtures' notes carry this system's owner name, which the validator does not know:
  // its line about each such note says nothing of the copy.
  std::istringstream lines(r.out + r.err);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("unknown object file note type") == std::string::npos) kept += line + "\n";
  return kept;
}

}  // namespace trasko_test
