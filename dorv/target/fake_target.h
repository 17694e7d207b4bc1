// A scripted process target: a stratum-4 target whose events come from a list, whose
// registers come from a table and whose memory is one byte array. It is an ordinary
// target vector; run control, breakpoints and memory can be exercised through it without
// a process.
#pragma once

#include <map>
#include <vector>

#include "dorv/target/memattr.h"
#include "dorv/target/target.h"

struct fake_event {
  ptid_t ptid;
  target_waitstatus status;
  // Registers the event changes before it is reported (number, value).
  std::vector<std::pair<int, ULONGEST>> registers;
};

struct fake_resume {
  ptid_t ptid;
  int step;
  target_signal sig;
};

struct fake_process {
  std::vector<fake_event> events;
  size_t next_event = 0;
  // Raw registers by number, in the target's byte order of their size.
  std::map<int, ULONGEST> registers;
  CORE_ADDR memory_base = 0;
  std::vector<unsigned char> memory;
  // What the target was asked to do.
  std::vector<fake_resume> resumes;
  int kills = 0;
  // Threads that the target reports alive.
  std::vector<ptid_t> live_threads;
  // The memory map the target supplies, when it has one.
  bool has_memory_map = false;
  std::vector<mem_region> memory_map;
};

// The target's record, and the process it plays (set before pushing).
extern target_ops fake_ops;
void fake_target_set_process(fake_process* process);
fake_process* fake_target_process();
// Pushes the fake target with inferior_ptid set to pid.
void push_fake_target(fake_process* process, int pid);
