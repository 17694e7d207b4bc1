/* Calls into an object the library wrote: made_value reads its own counter and calls
   ext_add here; grp_fn comes from a COMDAT group; zero_area lies in its .bss. */
extern int made_value(void);
extern int grp_fn(void);
extern int zero_area[4];
int ext_add(int x) { return x + 1000; }
int main(void) {
  if (made_value() != 1042) return 1;
  if (grp_fn() != 7) return 2;
  for (int i = 0; i < 4; ++i)
    if (zero_area[i] != 0) return 3;
  return 0;
}
