// Listings: the directives that shape the listing, and the listing itself.
#pragma once

void listing_eject(int);
void listing_flags(int);
void listing_nopage(int);
void listing_title(int subtitle);
void listing_psize(int line_length);
void listing_list(int on);
