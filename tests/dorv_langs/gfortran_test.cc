// A unit of the machine's Fortran compiler stopped in: the frame's language, arrays in
// column-major order with their bounds, elements and slices, logicals, complex numbers
// and derived types.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>

#include "tests/dorv/dorv_run.h"

using namespace ixo::test;

namespace {

TEST(LangsGfortran, ArraysAndValuesOfAFortranFrame) {
  std::string program = fixture_path("langs_fortran");
  struct stat st;
  if (stat(program.c_str(), &st) != 0) GTEST_SKIP() << "no Fortran compiler on this machine";
  ScratchDir dir;
  std::vector<std::string> args = dorv_batch(
      {"break fdone_", "run", "up", "show language", "print a", "ptype a", "print b", "ptype b", "print a(2,3)",
       "print a(1:2, 1)", "print b(:, 1)", "print a(1:2, 4)", "print flag", "whatis flag", "print z", "print p",
       "ptype p", "set print elements 4", "print a", "info common", "info common blk"});
  args.push_back(program);
  RunResult r = run_dorv({"gfortran", args}, dir);
  std::istringstream out(r.out);
  std::string line, kept;
  bool after_up = false;
  while (std::getline(out, line)) {
    if (line.rfind("#1 ", 0) == 0) {
      after_up = true;
      continue;
    }
    // The frame line (wrapped at the long source path) and the source line are left out.
    if (after_up && line.rfind("19\t", 0) != 0 && line.rfind("    at ", 0) != 0) kept += line + "\n";
  }
  EXPECT_EQ(kept,
            "Current language:  auto; currently fortran\n"
            "the current source language is \"auto; currently fortran\".\n"
            "$1 = (( 1, 2) ( 3, 4) ( 5, 6) )\n"
            "type = integer(kind=4) (2,3)\n"
            "$2 = (( 7, 8) ( 9, 10) ( 11, 12) )\n"
            "type = integer(kind=4) (0:1,-1:1)\n"
            "$3 = 6\n"
            "$4 = (1, 2)\n"
            "$5 = (11, 12)\n"
            "$6 = .TRUE.\n"
            "type = logical(kind=4)\n"
            "$7 = (1.5,-2)\n"
            "$8 = { 3, 4}\n"
            "type = Type point\n"
            "    integer(kind=4) :: x\n"
            "    integer(kind=4) :: y\n"
            "End Type point\n"
            "$9 = (( 1, 2) ( 3, 4) ...)\n"
            "All COMMON blocks visible at this level:\n\n"
            "Cannot locate the common block blk in function 'fsub_'\n");
  EXPECT_NE(r.err.find("no such vector element"), std::string::npos) << r.err;
}

// In DWARF 3 the compiler gives every function the canonical frame address as its frame
// base: arguments and locals are read through it.
TEST(LangsGfortran, FrameBaseOfDwarf3IsTheFrameAddress) {
  std::string program = fixture_path("langs_fortran_dwarf3");
  struct stat st;
  if (stat(program.c_str(), &st) != 0) GTEST_SKIP() << "no Fortran compiler on this machine";
  ScratchDir dir;
  std::vector<std::string> args =
      dorv_batch({"break fdone_", "run", "up", "info args", "print p", "print b(1,1)", "print z"});
  args.push_back(program);
  RunResult r = run_dorv({"gfortran3", args}, dir);
  EXPECT_NE(r.out.find("in fsub_ (n=4)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nn = 4\n$1 = { 3, 4}\n$2 = 12\n$3 = (1.5,-2)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Unhandled dwarf expression opcode"), std::string::npos) << r.err;
}

}  // namespace
