// Memory and the other objects a target supplies, through the one partial-transfer entry
// point and the complete transfers built on it. Only the wrapping routines raise the
// memory error.
#pragma once

#include "dorv/shell/defs.h"
#include "dorv/target/target.h"

struct type;

LONGEST target_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                            const unsigned char* writebuf, ULONGEST offset, LONGEST len);
LONGEST target_read_partial(target_ops* ops, target_object object, const char* annex, unsigned char* buf,
                            ULONGEST offset, LONGEST len);
LONGEST target_write_partial(target_ops* ops, target_object object, const char* annex, const unsigned char* buf,
                             ULONGEST offset, LONGEST len);
LONGEST target_read(target_ops* ops, target_object object, const char* annex, unsigned char* buf, ULONGEST offset,
                    LONGEST len);
LONGEST target_write(target_ops* ops, target_object object, const char* annex, const unsigned char* buf,
                     ULONGEST offset, LONGEST len);
LONGEST target_write_with_progress(target_ops* ops, target_object object, const char* annex,
                                   const unsigned char* buf, ULONGEST offset, LONGEST len,
                                   void (*progress)(ULONGEST, void*), void* baton);
// A whole object (never memory) in a new malloc'd buffer; -1 on failure; no buffer for 0.
LONGEST target_read_alloc(target_ops* ops, target_object object, const char* annex, unsigned char** buf_p);
// The same as a NUL-terminated text; null on failure.
char* target_read_stralloc(target_ops* ops, target_object object, const char* annex);

// 0 when the whole length was transferred, else EIO.
int target_read_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len);
int target_write_memory(CORE_ADDR memaddr, const unsigned char* myaddr, int len);
void get_target_memory(target_ops* ops, CORE_ADDR addr, unsigned char* buf, LONGEST len);
ULONGEST get_target_memory_unsigned(target_ops* ops, CORE_ADDR addr, int len);
// Reads a string of at most len bytes into a new buffer, always NUL-terminated (one byte
// more is allocated); returns the bytes copied including the NUL when one was met.
int target_read_string(CORE_ADDR memaddr, char** string, int len, int* errnop);

[[noreturn]] void memory_error(int status, CORE_ADDR memaddr);
void read_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len);
void write_memory(CORE_ADDR memaddr, const unsigned char* myaddr, int len);
LONGEST read_memory_integer(CORE_ADDR memaddr, int len);
ULONGEST read_memory_unsigned_integer(CORE_ADDR memaddr, int len);
CORE_ADDR read_memory_typed_address(CORE_ADDR addr, type* type);
void write_memory_unsigned_integer(CORE_ADDR addr, int len, ULONGEST value);
void write_memory_signed_integer(CORE_ADDR addr, int len, LONGEST value);
int safe_read_memory_integer(CORE_ADDR memaddr, int len, LONGEST* return_value);
void read_memory_string(CORE_ADDR memaddr, char* buffer, int max_len);

// The section-table transfer of the executable and core targets.
int xfer_memory(CORE_ADDR memaddr, unsigned char* myaddr, int len, int write, mem_attrib* attrib,
                target_ops* target);
// The transfer of targets that define none, and that of current_target.
LONGEST default_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                             const unsigned char* writebuf, ULONGEST offset, LONGEST len);
LONGEST current_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                             const unsigned char* writebuf, ULONGEST offset, LONGEST len);
