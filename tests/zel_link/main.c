int alpha(void);
__attribute__((weak)) int weak_only(void);
int main(void) { return alpha() + (weak_only ? weak_only() : 0); }
