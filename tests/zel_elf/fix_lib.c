/* A shared object whose exports carry versions from a version script, with TLS. */
__thread int lib_tls = 1;
int lib_data = 2;
int lib_old(int x) { return x + lib_data; }
int lib_new(int x) { return x * 2 + lib_tls; }
int lib_local(int x) { return x - 1; }
