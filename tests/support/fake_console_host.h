#pragma once

#include "platform/console/console_host.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

// A console host for tests: keys come from queues, everything else is recorded.
class fake_console_host : public console_host {
public:
    std::deque<key_entry> typed; // handed over whole at the next look at the keyboard
    // Each wait for input ends with the next batch typed; with none left it ends at its deadline.
    std::deque<std::vector<key_entry>> typed_while_waiting;
    std::optional<clock::time_point> due; // what next_due answers
    int mode_sets = 0;
    int shows = 0;
    int bells = 0;
    std::optional<text_screen> shown;
    std::vector<std::optional<clock::time_point>> waits; // the deadline of each wait for input
    std::vector<uint16_t> sleeps;
    std::vector<uint8_t> end_codes;

    void mode_set() override { ++mode_sets; }
    void show(const text_screen& screen) override
    {
        ++shows;
        shown = screen;
    }
    void bell() override { ++bells; }
    std::vector<key_entry> take_keys() override
    {
        std::vector<key_entry> keys(typed.begin(), typed.end());
        typed.clear();
        return keys;
    }
    std::optional<clock::time_point> next_due() const override { return due; }
    void wait_for_input(std::optional<clock::time_point> deadline) override
    {
        waits.push_back(deadline);
        if (!typed_while_waiting.empty()) {
            typed.insert(typed.end(), typed_while_waiting.front().begin(), typed_while_waiting.front().end());
            typed_while_waiting.pop_front();
        } else if (!deadline) {
            throw std::logic_error("the console waits for a key that no test types");
        }
    }
    void sleep_ms(uint16_t n) override { sleeps.push_back(n); }
    void end_program(uint8_t exit_code) override { end_codes.push_back(exit_code); }
};
