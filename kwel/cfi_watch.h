// Call-frame data a source writes itself into .eh_frame or .debug_frame with data
// directives: each DW_CFA_advance_loc4 followed by a 4-byte advance is shrunk to the
// smallest advance form (a variable frag when the advance is known only after
// relaxation).
#pragma once

struct expr_rec;

// Called for every data item before it is emitted, with its byte count (-1 for a LEB128
// item). True when the watcher has taken the item over (nothing more is to be written);
// it may also shrink *size, with the item then written in that many bytes.
bool cfi_watch_data(expr_rec* e, int* size);
// Off while the assembler writes its own call frames.
void cfi_watch_enable(bool on);
