// Host file access for the debugger: the "vFile:" requests, answered in the file-I/O
// reply form ('F', the result in hex, and on failure the protocol's error number).
#pragma once

// 1 when the packet was a host I/O request (the reply is then in own_buf, with its
// length in *new_packet_len), else 0.
int handle_vFile(char* own_buf, int packet_len, int* new_packet_len);
void hostio_last_error_from_errno(char* own_buf);
// The host's errno as a file-I/O error number.
int errno_to_fileio_error(int error);
