/*
 * Turns a result code into text by indexing a fixed table, and formats a message for codes outside
 * it.
 */
#include "support/thread_db_texts.h"

#include <cstdio>
#include <iterator>

const char* thread_db_result_text(int code) {
  // The position is the code, so the order matters: 21 entries serve 0 to 20, and a new text
  // belongs at the end.
  static const char* const texts[] = {
      "generic 'call succeeded'",
      "generic error",
      "no thread to satisfy query",
      "no sync handle to satisfy query",
      "no LWP to satisfy query",
      "invalid process handle",
      "invalid thread handle",
      "invalid synchronization handle",
      "invalid thread agent",
      "invalid key",
      "no event message for getmsg",
      "FPU register set not available",
      "application not linked with libthread",
      "requested event is not supported",
      "capability not available",
      "debugger service failed",
      "operation not applicable to",
      "no thread-specific data for this thread",
      "malloc failed",
      "only part of register set was written/read",
      "X register set not available for this thread",
  };
  if (code >= 0 && code < static_cast<int>(std::size(texts))) return texts[code];
  // Large enough for any int: 25 characters before the number, up to 11 for it, the quote and the
  // terminator make 38.
  static char buf[64];
  std::snprintf(buf, sizeof buf, "unknown thread_db error '%d'", code);
  return buf;
}
