/* Loads known values into the registers and stops at an int3; then prints what the
   debugger may have written meanwhile and exits with status 3. */
#include <stdio.h>

char message[32] = "original";
int value = 7;
/* Runs of equal bytes for the run-length tests. */
unsigned char pattern[128] = {0, 0, 0, 1, 0, 0, 0, 0};

int main(void) {
  __asm__ volatile(
      "movl $0x11111111, %%eax\n\t"
      "movl $0x22222222, %%ebx\n\t"
      "movl $0x33333333, %%ecx\n\t"
      "movl $0x44444444, %%edx\n\t"
      "movl $0x55555555, %%esi\n\t"
      "movl $0x66666666, %%edi\n\t"
      "int3"
      :
      :
      : "eax", "ebx", "ecx", "edx", "esi", "edi");
  printf("%s %d\n", message, value);
  return 3;
}
