// Text buffers of the macro expander and its preprocessing-token scanner. A buffer either
// owns its characters (grown as text is appended) or is shared: a window into another
// string that is never grown or freed. A token is a shared buffer into its source.
#pragma once

struct macro_text {
  char* text = nullptr;  // not necessarily terminated
  int len = 0;
  int allocated = 0;  // 0 for a shared buffer or one not yet allocated
  bool shared = false;
  // Offset of the token that ends the text; len when the text ends in whitespace or holds
  // no token; -1 when not known.
  int last_token = -1;
  bool is_identifier = false;  // for a one-token buffer

  macro_text() = default;
  macro_text(const macro_text&) = delete;
  macro_text& operator=(const macro_text&) = delete;
  ~macro_text();

  // A shared window onto len characters at text.
  static macro_text window(const char* text, int len);
  macro_text(macro_text&& other) noexcept;
  macro_text& operator=(macro_text&& other) noexcept;

  void append(const char* addr, int n);
  void append_char(char c) { append(&c, 1); }
  // Hands the characters over, terminated, to a caller that frees them.
  char* release();
};

// Takes the next preprocessing token of src into tok (a window into src's text), consuming
// it and the whitespace and comments before it; false at the end of the text.
bool get_token(macro_text* tok, macro_text* src);
