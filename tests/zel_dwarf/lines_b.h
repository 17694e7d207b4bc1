/* Expands in the caller's body, since always_inline leaves no separate call. */
static inline __attribute__((always_inline)) int helper(int v) {
  return v * 5 - 1;
}
