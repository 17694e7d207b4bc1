// The index generator: the archiver body with its mode flag set.
extern const int archiver_mode_flag;
const int archiver_mode_flag = 1;
