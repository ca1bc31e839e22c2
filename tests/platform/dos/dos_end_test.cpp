/*
 * Checks how a program ends: its exit code, the error line it writes, and the part the end hook
 * and signal handling play. The ending call runs inside exit_code_of, which hands back the code,
 * and the test then looks at the output the host collected. A recorded error reaches the end
 * through check_io, while io_error_stop and terminate_program take their code directly.
 */
#include <csignal>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

using dos_end = dos_test;

std::string location_in(const std::string& output)
{
    const auto line = parse_error_line(output);
    return line ? line->location : "no error line: " + output;
}

TEST_F(dos_end, missing_file_ends_with_the_error_line_002)
{
    EXPECT_EQ(exit_code_of([] {
        dos::rename_file("missing.dat", "b.dat");
        dos::check_io();
    }),
        2);
    const auto line = parse_error_line(host.output);
    ASSERT_TRUE(line) << host.output;
    EXPECT_EQ(line->number, "002");
}

TEST_F(dos_end, error_stop_writes_the_number_in_three_digits)
{
    struct error_case {
        uint16_t code;
        std::string digits;
    };
    for (const error_case& c : {error_case{2, "002"}, error_case{100, "100"}, error_case{162, "162"}}) {
        host.output.clear();
        EXPECT_EQ(exit_code_of([&] { dos::io_error_stop(c.code); }), c.code);
        EXPECT_TRUE(host.output.starts_with("Runtime error " + c.digits + " at ")) << host.output;
    }
}

TEST_F(dos_end, location_is_where_the_failure_was_detected)
{
    // Recorded once for both runs: the second check_io must still find the number pending after
    // the first one ended.
    dos::record_io_error(3);
    exit_code_of([] { dos::check_io(); });
    const std::string first = location_in(host.output);
    host.output.clear();
    exit_code_of([] {
        // A volatile must be read, so this body cannot be reduced to the same code as the first.
        volatile int step = 1;
        if (step)
            dos::check_io();
    });
    const std::string second = location_in(host.output);
    EXPECT_EQ(first.size(), 9u) << first;
    EXPECT_EQ(second.size(), 9u) << second;
    EXPECT_NE(first, second);
}

TEST_F(dos_end, check_io_passes_without_an_error)
{
    dos::check_io();
    EXPECT_EQ(exit_code_of([] { dos::terminate_program(7); }), 7);
    EXPECT_EQ(host.output, "");
}

TEST_F(dos_end, console_ends_first_and_a_pending_break_makes_255)
{
    // The start text tells a hook that never ran from one that ran before any output.
    std::string seen_at_end = "not called";
    bool broken = false;
    runtime::set_end_hook([&] {
        seen_at_end = host.output;
        return broken;
    });
    EXPECT_EQ(exit_code_of([] { dos::io_error_stop(5); }), 5);
    EXPECT_EQ(seen_at_end, "") << "the console's end came after the error line";
    // A hook that returns true replaces both codes, 5 and 0, with 255, and the error line is left
    // out.
    broken = true;
    host.output.clear();
    EXPECT_EQ(exit_code_of([] { dos::io_error_stop(5); }), 255);
    EXPECT_EQ(exit_code_of([] { dos::terminate_program(0); }), 255);
    EXPECT_EQ(host.output, "");
}

TEST_F(dos_end, break_handling_is_given_back_at_the_end)
{
    struct sigaction before;
    sigaction(SIGTERM, nullptr, &before);
    runtime::start(runtime::signal_policy::hold_to_end);
    struct sigaction during;
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    ::raise(SIGTERM);
    // raise returns after the handler has run, so the request can be read at once.
    EXPECT_TRUE(runtime::break_requested());
    exit_code_of([] { dos::terminate_program(0); });
    struct sigaction after;
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
