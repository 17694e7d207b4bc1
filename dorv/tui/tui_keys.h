// The text windows' keys: the key modes, the C-x bindings and single-key mode, control
// and page keys sent to the focused window, and the command window's completion listing.
#pragma once

enum tui_key_mode { KEYMODE_COMMAND = 0, KEYMODE_SINGLE_KEY = 1, KEYMODE_ONE_COMMAND = 2 };

extern tui_key_mode tui_current_key_mode;
void tui_set_key_mode(tui_key_mode mode);
void tui_restore_standard_keymap();
void tui_initialize_readline();
int tui_rl_startup_hook();

int key_is_command_char(int key);
int tui_dispatch_ctrl_char(unsigned int key);
// Reads the rest of an xterm page-key sequence after an escape through READ_KEY (the
// command window's reader); the key that takes the escape's place, or 0.
int tui_xterm_page_key(int (*read_key)());

// The listing's shape: column width, columns and rows for COUNT candidates of at most
// LONGEST characters in a window WIDTH columns wide.
void tui_match_list_shape(int count, int longest, int width, int* columns, int* rows);
void tui_rl_display_match_list(char** matches, int count, int longest);

// Adapts the windows to the terminal's new size (tui_layout.cc).
void tui_resize_all();
