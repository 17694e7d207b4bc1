// The stripper: the copier body with its mode flag set.
extern const int copier_mode_flag;
const int copier_mode_flag = 1;
