/*
 * Rewrites a text in one pass, steered by a table of byte classes and a numbered state that says
 * where in a statement the scan stands. The loop in run first deals with the states that read
 * input their own way (pending output, block comments, line markers, strings); in the others it
 * takes one byte and lets handle_char act on its class and the state. A byte read too far goes
 * back through unget and is met again in the new state. The table must be filled by scrub_begin
 * before the first scrub_text, while each scrub_text gets a Scrubber of its own, so no state
 * passes between texts.
 */
#include "kwel/scrub.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kwel/messages.h"

namespace {

enum scrub_class : unsigned char {
  LEX_ORDINARY = 0,
  LEX_SYMBOL = 1,
  LEX_WHITE = 2,
  LEX_LINE_SEPARATOR = 3,
  LEX_COMMENT = 4,
  LEX_LINE_COMMENT = 5,
  LEX_STRING_QUOTE = 8,
  LEX_COLON = 9,
  LEX_NEWLINE = 10,
  LEX_ONECHAR_QUOTE = 11,
};

unsigned char klass[256];

bool is_comment_char(int c) { return c == '#'; }
// The test for c >= 0 keeps kEnd, which is -1, from indexing before the table.
bool is_symbol_component(int c) { return c >= 0 && klass[c] == LEX_SYMBOL; }

constexpr int kEnd = -1;

// One scrub of one text: the state machine of the scrubber over a string in memory.
class Scrubber {
 public:
  Scrubber(std::string_view in, const char* file) : in_(in), file_(file) {}
  std::string run();

 private:
  // Every warning of the scrubber is about the end of the input. A file's are reported
  // at its last line, as the whole file is scrubbed before its lines are counted; a
  // text from inside the source (an expansion, an #APP block) is reported where the
  // reader stands.
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Takes pushed-back bytes first, the last one pushed coming out first. The casts to unsigned
  // char keep a 0xff byte at 255; as a signed char it would be -1 and pass for kEnd.
  int get() {
    if (!pushback_.empty()) {
      int c = static_cast<unsigned char>(pushback_.back());
      pushback_.pop_back();
      return c;
    }
    return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_++]) : kEnd;
  }
  // The end of input needs no pushing back: the next read meets it again.
  void unget(int c) {
    if (c != kEnd) pushback_.push_back(static_cast<char>(c));
  }
  void put(int c) { out_ += static_cast<char>(c); }
  void skip_to_newline();
  void handle_char(int c);
  void ordinary(int c);

  std::string_view in_;
  const char* file_;
  size_t pos_ = 0;
  std::string pushback_;
  std::string out_;
  // 0 is the start of a statement, 1 follows its leading blank or a label's colon, 11 and 2 are
  // the first word (entered from 0 and 1), 3 is among the operands, 9 in a run of symbol bytes
  // there, 10 at a blank after such a run, 4 in a line marker's number, 5 in a string, 6 after a
  // backslash in one, -1 writes pending_ and -2 is in a block comment. Thus "  mov  $1, %eax"
  // becomes " mov $1,%eax".
  int state_ = 0;
  // Where states 5, -1 and -2 go back to when they finish; it must be set before any of them is
  // entered.
  int old_state_ = 3;
  std::string pending_;
  size_t pending_pos_ = 0;
  int pending_newlines_ = 0;
  int quote_ = '"';
  bool done_ = false;
};

void Scrubber::warn(const char* format, ...) {
  char text[200];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (!file_) {
    report_warning("%s", text);
    return;
  }
  unsigned line = static_cast<unsigned>(std::count(in_.begin(), in_.end(), '\n'));
  if (!in_.empty() && in_.back() != '\n') ++line;
  report_warning_at(file_, line, "%s", text);
}

void Scrubber::skip_to_newline() {
  int c;
  while ((c = get()) != kEnd && c != '\n') {
  }
  if (c == kEnd) warn("end of file in comment; newline inserted");
  state_ = 0;
  put('\n');
}

void Scrubber::ordinary(int c) {
  switch (state_) {
    case 0: state_ = 11; break;
    case 1: state_ = 2; break;
    case 9:
      if (!is_symbol_component(c)) state_ = 3;
      break;
    // The blank seen in state 10 has not been written yet. Most ordinary bytes drop it, so "a + b"
    // becomes "a+b", but a backslash keeps it.
    case 10:
      if (c == '\\') put(' ');
      state_ = 3;
      break;
    default: break;
  }
  put(c);
}

void Scrubber::handle_char(int c) {
  switch (klass[c]) {
    case LEX_WHITE: {
      while (c != kEnd && klass[c] == LEX_WHITE) c = get();
      if (c == kEnd) {
        done_ = true;
        return;
      }
      if (state_ == 0) {
        state_ = 1;
        unget(c);
        put(' ');
        return;
      }
      if (c == '/' || klass[c] == LEX_LINE_SEPARATOR || klass[c] == LEX_COMMENT) {
        unget(c);
        return;
      }
      // A blank between a label and its colon is dropped, so "foo : bar" and "foo: bar" both come
      // out as "foo:bar".
      if ((state_ == 2 || state_ == 11) && c == ':') {
        state_ = 1;
        put(':');
        return;
      }
      if (state_ == 1 || state_ == 3) {
        unget(c);
        return;
      }
      if (state_ == 2) {
        state_ = 3;
        put(' ');
        unget(c);
        return;
      }
      // The blank is only remembered here, as the next byte decides whether it is written: "a b"
      // keeps it, "a , b" does not.
      if (state_ == 9 || state_ == 10) {
        state_ = 10;
        unget(c);
        return;
      }
      if (state_ == 11) {
        state_ = 3;
        unget(c);
        put(' ');
        return;
      }
      unget(c);
      return;
    }
    case LEX_LINE_SEPARATOR:
      state_ = 0;
      put(c);
      return;
    case LEX_NEWLINE:
      // Pays back one newline that a backslash took out of a string. Each one pushed back brings
      // the scan here again until the debt is gone, which keeps later lines at their old numbers.
      if (pending_newlines_ > 0) {
        --pending_newlines_;
        unget('\n');
      }
      state_ = 0;
      put(c);
      return;
    case LEX_COLON:
      if (state_ == 9 || state_ == 10) state_ = 3;
      else if (state_ != 3) state_ = 1;
      put(c);
      return;
    case LEX_STRING_QUOTE:
      quote_ = c;
      if (state_ == 10) {
        put(' ');
        old_state_ = 3;
      } else if (state_ == 9) {
        old_state_ = 3;
      } else {
        old_state_ = state_;
      }
      state_ = 5;
      put(c);
      return;
    case LEX_ONECHAR_QUOTE: {
      if (state_ == 10) {
        unget(c);
        state_ = 3;
        put(' ');
        return;
      }
      int v = get();
      if (v == kEnd) {
        warn("end of file after a one-character quote; \\0 inserted");
        v = 0;
      } else if (v == '\\') {
        v = get();
        switch (v) {
          case kEnd:
            warn("end of file in escape character");
            v = '\\';
            break;
          case 'b': v = 8; break;
          case 'f': v = 12; break;
          case 'n': v = 10; break;
          case 'r': v = 13; break;
          case 't': v = 9; break;
          default: break;
        }
      }
      // The constant becomes its decimal value: 'A' puts "6" at once and leaves "5" to state -1.
      // The closing quote is optional, so a different byte after the character is pushed back.
      char digits[20];
      snprintf(digits, sizeof digits, "%d", v & 0xff);
      int next = get();
      if (next != '\'' && next != kEnd) unget(next);
      if (digits[1] == 0) {
        put(digits[0]);
        return;
      }
      put(digits[0]);
      pending_ = digits + 1;
      pending_pos_ = 0;
      old_state_ = state_ == 9 ? 3 : state_;
      state_ = -1;
      return;
    }
    case LEX_LINE_COMMENT: {
      if (c == '/') {
        int n = get();
        if (n == '*') {
          old_state_ = 3;
          state_ = -2;
          return;
        }
        unget(n);
      }
      if (state_ == 0 || state_ == 1) {
        int n;
        do n = get();
        while (n != kEnd && klass[n] == LEX_WHITE);
        if (n == kEnd) {
          warn("end of file in comment; newline inserted");
          state_ = 0;
          put('\n');
          return;
        }
        // A line marker needs the # at the very start of a statement and a digit after optional
        // blanks; the digit is pushed back for state 4 to copy. With a blank before the # the line
        // is a plain comment.
        if (n >= '0' && n <= '9' && state_ == 0 && c == '#') {
          unget(n);
          old_state_ = 4;
          state_ = -1;
          pending_ = "\t.linefile ";
          pending_pos_ = 0;
          return;
        }
        // This newline has already been read, so calling skip_to_newline here would swallow the
        // whole next line.
        if (n == '\n') {
          state_ = 0;
          put('\n');
          return;
        }
        skip_to_newline();
        return;
      }
      if (is_comment_char(c)) {
        skip_to_newline();
        return;
      }
      ordinary(c);
      return;
    }
    case LEX_SYMBOL:
      if (state_ == 10) {
        unget(c);
        state_ = 3;
        put(' ');
        return;
      }
      if (state_ == 3) state_ = 9;
      ordinary(c);
      return;
    default:
      ordinary(c);
      return;
  }
}

std::string Scrubber::run() {
  out_.reserve(in_.size() + 16);
  while (!done_) {
    switch (state_) {
      case -1:
        // One byte is put before the length is compared, so pending_ must not be empty on entry.
        put(pending_[pending_pos_++]);
        if (pending_pos_ == pending_.size()) {
          state_ = old_state_;
          old_state_ = 3;
        }
        continue;
      case -2: {
        int c;
        for (;;) {
          c = get();
          if (c == kEnd) {
            warn("end of file in comment");
            done_ = true;
            break;
          }
          // Newlines inside the comment are kept so that the lines after it keep their numbers.
          if (c == '\n') put('\n');
          if (c == '*') {
            do c = get();
            while (c == '*');
            if (c == '/') break;
            if (c == kEnd) {
              warn("end of file in comment");
              done_ = true;
              break;
            }
            if (c == '\n') put('\n');
          }
        }
        if (!done_) {
          state_ = old_state_;
          unget(' ');
        }
        continue;
      }
      case 4: {
        int c = get();
        if (c == kEnd) {
          done_ = true;
          continue;
        }
        if (c >= '0' && c <= '9') {
          put(c);
          continue;
        }
        while (c != kEnd && klass[c] == LEX_WHITE) c = get();
        // A file name after the number is read as an ordinary string, and what follows it as
        // operands: # 12 "a.c" 1 gives .linefile 12"a.c"1. Anything else after the number is
        // dropped up to the newline.
        if (c == '"') {
          quote_ = '"';
          state_ = 5;
          old_state_ = 3;
          put(c);
          continue;
        }
        while (c != kEnd && c != '\n') c = get();
        state_ = 0;
        put('\n');
        if (c == kEnd) done_ = true;
        continue;
      }
      case 5: {
        int c;
        while ((c = get()) != kEnd && c != '\\' && c != quote_ && c != '\n') put(c);
        if (c == kEnd) {
          // The pushed-back newline is then read in the restored state and ends the line in the
          // usual way.
          warn("end of file in string; '%c' inserted", quote_);
          state_ = old_state_;
          unget('\n');
          put(quote_);
        } else if (c == quote_) {
          state_ = old_state_;
          put(c);
        } else if (c == '\\') {
          state_ = 6;
          put(c);
        } else {
          put(c);
        }
        continue;
      }
      case 6: {
        state_ = 5;
        int c = get();
        if (c == '\n') {
          unget('n');
          ++pending_newlines_;
          put('\\');
        } else if (c == kEnd) {
          warn("end of file in string; '%c' inserted", quote_);
          put(quote_);
        } else {
          put(c);
        }
        continue;
      }
      default: break;
    }
    int c = get();
    if (c == kEnd) {
      if (state_ != 0) {
        warn("end of file not at end of a line; newline inserted");
        state_ = 0;
        put('\n');
      }
      break;
    }
    handle_char(c);
  }
  // A member is not moved implicitly on return, so the move avoids copying the text; it leaves
  // out_ unusable, which is fine as run is called once per Scrubber.
  return std::move(out_);
}

}  // namespace

void scrub_begin() {
  std::memset(klass, LEX_ORDINARY, sizeof klass);
  klass[static_cast<unsigned char>(' ')] = klass[static_cast<unsigned char>('\t')] = klass[static_cast<unsigned char>('\r')] = LEX_WHITE;
  klass[static_cast<unsigned char>('\n')] = LEX_NEWLINE;
  klass[static_cast<unsigned char>(':')] = LEX_COLON;
  klass[static_cast<unsigned char>('"')] = LEX_STRING_QUOTE;
  klass[static_cast<unsigned char>('\'')] = LEX_ONECHAR_QUOTE;
  for (const char* p = "$._ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"; *p; ++p)
    klass[static_cast<unsigned char>(*p)] = LEX_SYMBOL;
  for (int c = 0x80; c < 0x100; ++c) klass[c] = LEX_SYMBOL;
  // These are no name bytes, but as symbols they keep a blank that stands between them and a
  // preceding symbol: "a (b)" stays as it is.
  for (const char* p = "*%-(["; *p; ++p) klass[static_cast<unsigned char>(*p)] = LEX_SYMBOL;
  klass[static_cast<unsigned char>('#')] = LEX_LINE_COMMENT;
  klass[static_cast<unsigned char>('/')] = LEX_LINE_COMMENT;
  klass[static_cast<unsigned char>(';')] = LEX_LINE_SEPARATOR;
}

std::string scrub_text(std::string_view text, const char* file) { return Scrubber(text, file).run(); }
