// Annotations for front ends: markers beginning "\n\032\032".
#pragma once

void annotate_error_begin();
void annotate_error();
void annotate_quit();
