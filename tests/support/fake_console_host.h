#pragma once

#include "platform/console/console_host.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

// A console host for tests: keys come from a queue, everything else is recorded.
class fake_console_host : public console_host {
public:
    std::deque<key_entry> typed; // handed over whole at the next look at the keyboard
    int mode_sets = 0;
    int shows = 0;
    int bells = 0;
    std::optional<text_screen> shown;
    std::vector<uint16_t> sleeps;
    std::vector<uint8_t> end_codes;

    void mode_set() override { ++mode_sets; }
    void show(const text_screen& screen) override
    {
        ++shows;
        shown = screen;
    }
    void bell() override { ++bells; }
    std::vector<key_entry> take_keys(key_wait wait) override
    {
        if (wait == key_wait::until_key && typed.empty())
            throw std::logic_error("the console waits for a key that no test types");
        std::vector<key_entry> keys(typed.begin(), typed.end());
        typed.clear();
        return keys;
    }
    void sleep_ms(uint16_t n) override { sleeps.push_back(n); }
    void end_program(uint8_t exit_code) override { end_codes.push_back(exit_code); }
};
