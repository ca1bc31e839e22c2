#include "tests/support/model_screens.h"

#include "install/menu.h"
#include "platform/console/console.h"
#include "platform/console/text_console.h"
#include "tests/support/fake_console_host.h"

#include <stdexcept>

namespace {

struct waiting_ends_the_run { };

// Stops the program at its first wait for a key, and at the first delay.
class stopping_host : public fake_console_host {
public:
    void wait_for_input(std::optional<clock::time_point>) override { throw waiting_ends_the_run{}; }
    void sleep_ms(uint16_t) override { throw waiting_ends_the_run{}; }
};

} // namespace

text_screen install_screen_after(const std::vector<key_entry>& keys)
{
    stopping_host host;
    host.typed.assign(keys.begin(), keys.end());
    text_console console(host, 0x07);
    crt::use_console(console);
    try {
        run_menu();
    } catch (const waiting_ends_the_run&) {
    }
    return console.screen();
}
