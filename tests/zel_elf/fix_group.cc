// Inline functions and a template instance: each lands in a COMDAT section group.
template <typename T> T twice(T v) { return v + v; }
inline int shared_inline(int v) { return twice(v) + 1; }
int use_group(int v) { return shared_inline(v) + twice<long>(v); }
