// The copier: the copier body with its mode flag clear.
extern const int copier_mode_flag;
const int copier_mode_flag = 0;
