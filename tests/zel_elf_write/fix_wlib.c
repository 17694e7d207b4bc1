/* A shared object for copying: data, code and thread-local storage. */
__thread int wlib_tls = 5;
int wlib_data = 30;
int wlib_add(int x) { return x + wlib_data + wlib_tls; }
