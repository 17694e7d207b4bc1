// The vector that is current before the first real one is chosen at start-up.
#pragma once

struct dorvarch;
dorvarch* startup_dorvarch();
