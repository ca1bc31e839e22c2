#pragma once

// Paints the fixed background of the start-up menu on the 80 x 25 text screen.
// Leaves the window at the whole screen, text_attr 0x40 and the cursor at column 1, row 22.
void draw_title_screen();
