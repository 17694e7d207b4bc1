// The older thread queries, for stubs without "qfThreadInfo" and "qThreadExtraInfo": the
// thread list walked with 'qL' requests, and a thread's description from a 'qP' request.
// Both name a thread by a reference of 8 bytes (16 hex digits) whose last 4 bytes, high
// byte first, are the thread number.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorv/errors/errors.h"
#include "dorv/infrun/thread.h"
#include "dorv/remote/remote.h"
#include "dorv/target/ptid.h"

namespace {

constexpr int kMaxThreadListResults = 32;
constexpr int kThreadRefChars = 16;
constexpr unsigned kTagThreadId = 1, kTagExists = 2, kTagDisplay = 4, kTagThreadName = 8, kTagMoreDisplay = 16;

// Reads COUNT hex digits at P into VALUE; false (P unchanged) when they are not all there.
bool take_hex(const char*& p, int count, ULONGEST* value) {
  ULONGEST v = 0;
  for (int i = 0; i < count; i++) {
    int digit;
    if (!ishex(p[i], &digit)) return false;
    v = (v << 4) | static_cast<ULONGEST>(digit);
  }
  *value = v;
  p += count;
  return true;
}

// The thread number of a reference (its last 8 hex digits); false without 16 digits.
bool take_thread_ref(const char*& p, int* thread) {
  ULONGEST high, low;
  const char* at = p;
  if (!take_hex(at, 8, &high) || !take_hex(at, 8, &low)) return false;
  *thread = static_cast<int>(static_cast<unsigned>(low));
  p = at;
  return true;
}

std::string thread_ref(int thread) {
  char ref[kThreadRefChars + 1];
  snprintf(ref, sizeof ref, "00000000%08x", static_cast<unsigned>(thread));
  return ref;
}

// One 'qL' request after NEXT (or from the start): the threads it names, and whether the
// list is done. False when the walk must end.
bool remote_get_threadlist(bool start, int next, int limit, bool* done, std::vector<int>* threads) {
  char packet[48];
  snprintf(packet, sizeof packet, "qL%1x%02x%s", start ? 1 : 0, static_cast<unsigned>(limit), thread_ref(next).c_str());
  const char* p = remote_exchange(packet);
  threads->clear();
  *done = false;
  ULONGEST count = 0, done_flag = 0;
  int echoed;
  if (p[0] == 'q' && p[1] == 'M') {
    p += 2;
    if (take_hex(p, 2, &count) && take_hex(p, 1, &done_flag) && take_thread_ref(p, &echoed)) {
      int thread;
      for (ULONGEST i = 0; i < count && take_thread_ref(p, &thread); i++) threads->push_back(thread);
    }
  }
  *done = done_flag == 1;
  if (static_cast<int>(count) > limit) {
    warning(_("RMT ERROR: threadlist response longer than requested."));
    return false;
  }
  if (threads->empty()) {
    if (!*done) warning(_("RMT ERROR : failed to get remote thread list."));
    return false;
  }
  return true;
}

}  // namespace

void remote_find_new_threads() {
  int limit = kMaxThreadListResults;
  if (kMaxThreadListResults * kThreadRefChars + 26 >= get_remote_packet_size())
    limit = static_cast<int>(get_remote_packet_size() / kThreadRefChars - 2);
  bool start = true, done = false;
  int next = 0;
  std::vector<int> threads;
  for (int requests = 0; !done; requests++) {
    if (requests > 1000) {
      warning(_("Remote fetch threadlist -infinite loop-."));
      break;
    }
    if (!remote_get_threadlist(start, next, limit, &done, &threads)) break;
    start = false;
    next = threads.back();
    for (int thread : threads)
      if (!in_thread_list(pid_to_ptid(thread))) add_thread(pid_to_ptid(thread));
  }
  if (ptid_get_pid(inferior_ptid) == MAGIC_NULL_PID) inferior_ptid = remote_current_thread(inferior_ptid);
}

char* remote_threadinfo_description(ptid_t ptid) {
  static char display_buf[100];
  const unsigned asked = kTagThreadId | kTagExists | kTagDisplay | kTagThreadName | kTagMoreDisplay;
  char packet[48];
  snprintf(packet, sizeof packet, "qP%08x%s", asked, thread_ref(ptid_get_pid(ptid)).c_str());
  const char* p = remote_exchange(packet);
  if (p[0] != 'q' || p[1] != 'Q') return nullptr;
  p += 2;
  ULONGEST mode;
  int ref;
  if (!take_hex(p, 8, &mode) || !take_thread_ref(p, &ref)) return nullptr;
  if (mode == 0) warning(_("Incomplete response to threadinfo request."));
  ULONGEST exists = 0;
  std::string name, display, more_display;
  auto take_text = [&p](size_t length, size_t room, std::string* text) {
    size_t n = strnlen(p, length);
    text->assign(p, std::min(n, room - 1));
    p += n;
  };
  while (mode != 0 && *p != '\0') {
    ULONGEST tag, length;
    if (!take_hex(p, 8, &tag) || !take_hex(p, 2, &length)) break;
    if ((tag & mode) == 0) {
      warning(_("ERROR RMT: threadinfo tag mismatch."));
      return nullptr;
    }
    if (tag == kTagThreadId) {
      if (length != kThreadRefChars) {
        warning(_("ERROR RMT: length of threadid is not 16."));
        return nullptr;
      }
      if (!take_thread_ref(p, &ref)) break;
    } else if (tag == kTagExists) {
      if (length > 8) {
        warning(_("ERROR RMT: 'exists' length too long."));
        return nullptr;
      }
      if (!take_hex(p, static_cast<int>(length), &exists)) break;
    } else if (tag == kTagThreadName) {
      take_text(length, 32, &name);
    } else if (tag == kTagDisplay) {
      take_text(length, 256, &display);
    } else if (tag == kTagMoreDisplay) {
      take_text(length, 256, &more_display);
    } else {
      warning(_("ERROR RMT: unknown thread info tag."));
      break;
    }
    mode &= ~tag;
  }
  if (exists == 0) return nullptr;
  std::string text;
  if (!name.empty()) text += " Name: " + name + ",";
  if (!display.empty()) text += " State: " + display + ",";
  if (!more_display.empty()) text += " Priority: " + more_display;
  if (text.empty()) return nullptr;
  if (text.back() == ',') text.back() = ' ';
  text.resize(std::min(text.size(), sizeof display_buf - 1));
  std::memcpy(display_buf, text.c_str(), text.size() + 1);
  return display_buf;
}
