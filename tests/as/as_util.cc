/*
 * Runs the assembler and the LLVM tools for the tests and reduces their output to strings that can
 * be compared. The runners fill a RunSpec and hand it to run; assemble first writes the source
 * into the scratch directory and works there, so file names in messages stay relative. The readers
 * pick their text out of llvm-readobj listings, and the table checkers give each case a fresh
 * directory.
 */
#include "tests/as/as_util.h"

#include <sstream>

#include <gtest/gtest.h>

namespace ixo::test {

RunResult run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.cwd = cwd;
  return run(spec);
}

RunResult run_as(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& input) {
  RunSpec spec;
  spec.program = program_path("as");
  spec.args = args;
  spec.cwd = dir.path();
  spec.input = input;
  return run(spec);
}

RunResult assemble(const ScratchDir& dir, const std::string& name, const std::string& src,
                   const std::vector<std::string>& extra) {
  dir.write(name, src);
  std::vector<std::string> args = extra;
  // The source "x.s" gives "x.s.o", while the peer writes "x.s.mc.o", so both objects can lie side
  // by side in one directory.
  args.insert(args.end(), {"-o", name + ".o", name});
  return run_as(dir, args);
}

bool assemble_peer(const ScratchDir& dir, const std::string& name, const std::string& src, const std::string& triple) {
  dir.write(name, src);
  RunSpec spec;
  spec.program = "/usr/bin/llvm-mc";
  spec.args = {"-triple=" + triple, "-filetype=obj", "-o", name + ".mc.o", name};
  spec.cwd = dir.path();
  return run(spec).status == 0;
}

std::string readobj(const std::string& object, const std::vector<std::string>& options) {
  RunSpec spec;
  spec.program = "/usr/bin/llvm-readobj";
  spec.args = options;
  spec.args.push_back(object);
  return run(spec).out;
}

std::string contents_and_relocs(const std::string& object, const std::vector<std::string>& sections) {
  std::vector<std::string> options{"-r"};
  for (const std::string& s : sections) options.push_back("-x" + s);
  std::istringstream in(readobj(object, options));
  std::string line, out;
  bool started = false;
  while (std::getline(in, line)) {
    // Drops the file header, which names the object and so differs between the two writers.
    // Whatever is printed ahead of the relocations is lost with it.
    if (line.rfind("Relocations [", 0) == 0) started = true;
    if (!started) continue;
    // "Section (3) .rel.text {": the section's number differs between writers.
    size_t open = line.find("Section (");
    if (open != std::string::npos) {
      size_t close = line.find(") ", open);
      line = line.substr(0, open) + "Section" + line.substr(close + 1);
    }
    out += line + "\n";
  }
  return out;
}

std::string section_bytes(const std::string& object, const std::string& section) {
  std::istringstream in(readobj(object, {"-x" + section}));
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.rfind("0x", 0) != 0) continue;
    // Skips the address, 10 characters and a blank. The next 36 hold four groups of eight digits
    // with their blanks, which leaves out the text column at the end of the line.
    std::istringstream words(line.substr(11, 36));
    std::string w;
    while (words >> w)
      for (size_t i = 0; i + 1 < w.size(); i += 2) out += (out.empty() ? "" : " ") + w.substr(i, 2);
  }
  return out;
}

std::string symbol_entry(const std::string& listing, const std::string& name) {
  // The " (" ends the name, so looking for "b" does not find "bar".
  size_t at = listing.find("Name: " + name + " (");
  if (at == std::string::npos) return "";
  size_t end = listing.find("}", at);
  std::string s = listing.substr(at, end - at);
  std::string out;
  for (const char* key : {"Value:", "Size:", "Binding:", "Type:", "Section:"}) {
    size_t k = s.find(key);
    size_t e = s.find('\n', k);
    out += s.substr(k, e - k) + ";";
  }
  return out;
}

int link_and_run(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& inputs) {
  std::vector<std::string> args{"-m32", "-fuse-ld=lld", "-o", program};
  args.insert(args.end(), inputs.begin(), inputs.end());
  RunResult link = run_tool("/usr/bin/clang", args, dir.path());
  // ASSERT_EQ cannot be used in a function that returns a value, so the failure is recorded here
  // and the return below stops the run.
  EXPECT_EQ(link.status, 0) << link.err;
  if (link.status != 0) return -1;
  return run_tool(dir.file(program), {}, dir.path()).status;
}

void expect_data_bytes(const std::vector<DataBytesCase>& cases) {
  for (const DataBytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.src, c.args);
    // A failure here leaves the whole function, so later cases are not run; the EXPECT checks
    // below let them go on.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(section_bytes(dir.file("x.s.o"), ".data"), c.bytes);
  }
}

void expect_messages(const std::vector<ProgramCase>& cases) {
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RunResult r = assemble(dir, "x.s", c.input);
    EXPECT_EQ(r.err, c.expect_err);
    EXPECT_EQ(r.status, c.expect_status);
  }
}

}  // namespace ixo::test
