// The texts of the result codes of the C library's thread-debugging library that the
// debugger and the stub share.
#pragma once

// The text of result CODE 0-20; for any other code "unknown thread_db error 'CODE'", in a
// buffer the next call reuses.
const char* thread_db_result_text(int code);
