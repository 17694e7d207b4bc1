// Links through clang with vinder or ld.lld, and readings of linked files through
// llvm-readobj and eu-elflint.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vinder/vinder_run.h"

namespace vinder_test {

// Links `objects` through clang (clang++ for C++) with vinder, or with ld.lld.
inline ixo::test::RunResult clang_link(bool cxx, bool with_vinder,
                                       const std::vector<std::string>& flags,
                                       const std::vector<std::string>& objects,
                                       const std::string& out) {
  std::vector<std::string> args = {"-m32", "-o", out};
  args.push_back(with_vinder ? "--ld-path=" + ixo::test::program_path("vinder") : "-fuse-ld=lld");
  args.insert(args.end(), flags.begin(), flags.end());
  args.insert(args.end(), objects.begin(), objects.end());
  return run_program(cxx ? "/usr/bin/clang++" : "/usr/bin/clang", args);
}

inline std::string readobj(const std::vector<std::string>& args) {
  return run_program("/usr/bin/llvm-readobj", args).out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The records of one kind ("Section", "Symbol") of llvm-readobj's listing, each as its
// "Key: value" lines; a flag list is one line of the flag names. Section numbers in
// parentheses are dropped from names and symbols' sections: linkers number sections apart.
inline std::vector<std::map<std::string, std::string>> records(const std::string& listing,
                                                               const std::string& kind) {
  std::vector<std::map<std::string, std::string>> out;
  std::map<std::string, std::string>* rec = nullptr;
  std::string* flags = nullptr;
  for (const std::string& line : lines_of(listing)) {
    std::string t = trim(line);
    if (t == kind + " {") {
      out.emplace_back();
      rec = &out.back();
      continue;
    }
    if (!rec) continue;
    if (flags) {
      if (t == "]") flags = nullptr;
      else *flags += t.substr(0, t.find(' ')) + " ";
      continue;
    }
    if (t == "}") {
      rec = nullptr;
      continue;
    }
    if (t.rfind("Flags [", 0) == 0) {
      flags = &(*rec)["Flags"];
      continue;
    }
    size_t colon = t.find(": ");
    if (colon == std::string::npos) continue;
    std::string key = t.substr(0, colon), value = t.substr(colon + 2);
    if (key == "Name" || key == "Section") value = value.substr(0, value.find(" ("));
    (*rec)[key] = value;
  }
  return out;
}

// The record of `kind` in `listing` whose Name is `name` (empty when there is none).
inline std::map<std::string, std::string> record_named(const std::string& listing,
                                                       const std::string& kind,
                                                       const std::string& name) {
  for (auto& r : records(listing, kind))
    if (r["Name"] == name) return r;
  return {};
}

// "name binding U|D" for every dynamic symbol but the null one.
inline std::set<std::string> dynamic_symbols(const std::string& path) {
  std::set<std::string> out;
  std::string name, binding;
  for (const std::string& raw : lines_of(readobj({"--dyn-syms", path}))) {
    std::string l = trim(raw);
    if (l.rfind("Name: ", 0) == 0) name = l.substr(6, l.rfind(" (") - 6);
    else if (l.rfind("Binding: ", 0) == 0) binding = l.substr(9, l.find(' ', 9) - 9);
    else if (l.rfind("Section: ", 0) == 0 && !name.empty())
      out.insert(name + " " + binding + (l.find("Undefined") != std::string::npos ? " U" : " D"));
  }
  return out;
}

inline std::vector<std::string> needed(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(readobj({"-d", path}))) {
    size_t at = l.find("Shared library: [");
    if (at != std::string::npos) out.push_back(l.substr(at + 17, l.rfind(']') - at - 17));
  }
  return out;
}

inline std::set<std::string> version_needs(const std::string& path) {
  std::set<std::string> out;
  std::string listing = readobj({"-V", path});
  size_t from = listing.find("VersionRequirements");
  if (from == std::string::npos) return out;
  for (const std::string& l : lines_of(listing.substr(from)))
    if (trim(l).rfind("Name: ", 0) == 0 || trim(l).rfind("FileName: ", 0) == 0) out.insert(trim(l));
  return out;
}

// eu-elflint's findings, without the line about this system's own build-id note owner and
// two about layouts this linker writes on purpose: its ".rel.plt" names ".plt" in its info
// field (the validator expects the section the relocations apply to), and `_DYNAMIC`, a
// symbol the link defines, has size 0.
inline std::set<std::string> elflint(const std::string& path) {
  std::set<std::string> out;
  for (std::string l : lines_of(run_program("/usr/bin/eu-elflint", {path}).out)) {
    if (l.find("owner name 'REZ'") != std::string::npos) continue;
    if (l.find("'.rel.plt': relocation") != std::string::npos &&
        l.find("offset out of bounds") != std::string::npos)
      continue;
    if (l.find("_DYNAMIC symbol size 0 does not match") != std::string::npos) continue;
    size_t idx = l.find("section [");
    if (idx != std::string::npos) l = l.substr(l.find(']', idx) + 1);  // section numbers differ
    out.insert(l);
  }
  return out;
}

}  // namespace vinder_test
