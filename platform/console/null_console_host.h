#pragma once
// A host that keeps the console to itself: nothing is shown, nothing is typed, nothing ends. For
// drawing a screen through the console model alone (the desktop icon, the benchmarks).

#include "platform/console/console_host.h"

class null_console_host final : public console_host {
public:
    void mode_set() override { }
    void show(const text_screen&) override { }
    void bell() override { }
    std::vector<key_entry> take_keys() override { return {}; }
    std::optional<clock::time_point> next_due() const override { return std::nullopt; }
    void wait_for_input(std::optional<clock::time_point>) override { }
    void sleep_ms(uint16_t) override { }
    void end_program(uint8_t) override { }
};
