/* A small program whose sections the IEEE-695 tests name: code, data and read-only data. */
int counter = 5;
const char banner[] = "ieee";

int main(void) { return counter + banner[0]; }
