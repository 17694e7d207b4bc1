// Writing the notes of a core file (the debugger's core-file writer): each call appends
// one note to a buffer that starts null and grows with realloc; the caller frees it. A
// null result means the buffer could not grow; the old buffer and size are unchanged.
#pragma once

struct zel;

char* elfcore_write_note(zel* file, char* buf, int* bufsiz, const char* name, int type,
                         const void* input, int size);
// Owner "CORE": the program name and command line in a process-information record.
char* elfcore_write_prpsinfo(zel* file, char* buf, int* bufsiz, const char* fname,
                             const char* psargs);
// Owner "CORE": process id, signal and the 68 bytes of general registers.
char* elfcore_write_prstatus(zel* file, char* buf, int* bufsiz, long pid, int cursig,
                             const void* gregs);
char* elfcore_write_prfpreg(zel* file, char* buf, int* bufsiz, const void* fpregs, int size);
char* elfcore_write_prxfpreg(zel* file, char* buf, int* bufsiz, const void* xfpregs, int size);
char* elfcore_write_ppc_vmx(zel* file, char* buf, int* bufsiz, const void* vmx, int size);
