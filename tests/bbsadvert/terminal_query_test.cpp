// bbsadvert without a display asks its terminal whether it shows pixels. A terminal that never
// answers, or answers without graphics, gets the text path as it is; keys typed among the answers
// are not lost.

#include <gtest/gtest.h>

#include <string>

#include "bbsadvert/model/picture.h"
#include "tests/support/pty_session.h"

namespace bbs {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view device_attributes_question = "\x1b[c";

pty_options advert_on_terminal(std::vector<std::string> environment = {})
{
    pty_options options;
    options.program = BBSADVERT_PROGRAM;
    options.environment = {"TERM=xterm-256color", std::string("LSAN_OPTIONS=suppressions=") + LSAN_SUPPRESSIONS};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return options;
}

bool caption_shown(const pty_session& session)
{
    const std::string caption = caption_text;
    for (std::size_t i = 0; i < caption.size(); ++i)
        if (session.screen().cell(24, 3 + static_cast<int>(i)).glyph != static_cast<char32_t>(caption[i]))
            return false;
    return true;
}

// Everything the advert writes up to the caption in the text screen.
std::string output_until_caption(pty_session& session)
{
    EXPECT_TRUE(session.wait_until([&] { return caption_shown(session); }, 10s)) << session.output();
    return session.output();
}

TEST(terminal_query, a_terminal_that_never_answers_gets_the_text_path_unchanged_after_one_question)
{
    pty_session told(advert_on_terminal({"QV_TERMINAL_GRAPHICS=off"}));
    const std::string text_path = output_until_caption(told);
    ASSERT_EQ(text_path.find("\x1b[c"), std::string::npos) << "no question when told not to ask";

    pty_session silent(advert_on_terminal());
    const std::string asked = output_until_caption(silent);
    EXPECT_EQ(asked, std::string(device_attributes_question) + text_path);

    silent.send("x");
    const auto end = silent.wait_exit(5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 0);
}

TEST(terminal_query, a_terminal_without_graphics_gets_the_text_path_and_a_key_typed_before_its_answer_is_kept)
{
    // A VT220 without sixel: a second round asks for kitty graphics and sizes; its answer is only the
    // closing device attributes. The user typed "q" before that answer came.
    pty_options options = advert_on_terminal();
    options.program = "/bin/sh";
    options.arguments = {"-c", std::string("\"") + BBSADVERT_PROGRAM + "\"; dd bs=1 count=1 2>/dev/null"};
    pty_session session(options);
    ASSERT_TRUE(session.wait_until([&] { return session.output().find("\x1b[c") != std::string::npos; }, 10s));
    session.send("\x1b[?62;22c");
    ASSERT_TRUE(session.wait_until([&] { return session.output().find("\x1b[c", 3) != std::string::npos; }, 10s))
        << session.output();
    EXPECT_NE(session.output().find("\x1b_Gi=31,"), std::string::npos) << "the kitty query, to a VT220";
    EXPECT_EQ(session.output().find("\x1b[?2;1;0S"), std::string::npos) << "no sixel question without sixel";
    session.send("q\x1b[?62;22c");
    // The key ends the advert at its first key test, after the caption, and then is the shell's.
    const auto end = session.wait_exit(15s);
    ASSERT_TRUE(end) << session.output();
    EXPECT_EQ(end->exit_code, 0);
    ASSERT_FALSE(session.output().empty());
    EXPECT_EQ(session.output().back(), 'q') << "dd read the key after the advert ended";
}

// Where the system refuses to put a byte back into the terminal's input, the key typed among the
// answers is the shell's no more, but still the key that ends the advert.
TEST(terminal_query, a_key_typed_among_the_answers_that_cannot_be_put_back_still_ends_it)
{
    pty_options options = advert_on_terminal(
        {std::string("LD_PRELOAD=") + INPUT_REFUSING_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0"});
    pty_session session(options);
    ASSERT_TRUE(session.wait_until([&] { return session.output().find("\x1b[c") != std::string::npos; }, 10s));
    session.send("q\x1b[?1;2c"); // a VT100 with the advanced video option: no second round
    const auto end = session.wait_exit(15s);
    ASSERT_TRUE(end) << session.output();
    EXPECT_EQ(end->exit_code, 0);
    // Its leading blanks come in another colour.
    const std::string caption = caption_text;
    EXPECT_NE(session.output().find(caption.substr(caption.find_first_not_of(' '))), std::string::npos)
        << "the caption came before the key test";
    EXPECT_EQ(session.input_pending(), 0) << "nothing was put back";
}

} // namespace
} // namespace bbs
