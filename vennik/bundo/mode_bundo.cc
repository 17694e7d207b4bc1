// The archive maintainer: the archiver body with its mode flag clear.
extern const int archiver_mode_flag;
const int archiver_mode_flag = 0;
