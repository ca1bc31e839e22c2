#pragma once
// The VGA's vertical refresh, the same in the 400-line text mode and in the 256-colour mode: the
// 25.175 MHz dot clock over 800 dots a line and 449 lines a frame, about 70.086 Hz.

namespace pc {

inline constexpr double vga_refresh_hz = 25'175'000.0 / (800 * 449);

} // namespace pc
