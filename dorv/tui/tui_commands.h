// The "tui" prefix command's list, made on first request.
#pragma once

struct cmd_list_element;

cmd_list_element** tui_get_cmd_list();
