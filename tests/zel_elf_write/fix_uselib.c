/* A program that needs fix_wlib.c's shared object, with an allocated section that a copy
   may drop: it exits 0 when the library answers as it should. */
extern int wlib_add(int);
__attribute__((section(".extra_rodata"), used)) static const char extra[64] = "droppable";
int main(void) { return wlib_add(7) == 42 ? 0 : 1; }
