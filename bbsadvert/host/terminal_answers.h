#pragma once
// What a terminal answers to the questions the advert asks it before showing pixels, read from
// the same byte stream as the keys typed meanwhile: those are kept apart, in order, so they can
// be handed back.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace bbs {

struct pixel_size {
    int width = 0;
    int height = 0;
    friend bool operator==(const pixel_size&, const pixel_size&) = default;
};

struct terminal_answers {
    // Primary device attributes: the conformance level first, then the features (4: sixel graphics).
    std::optional<std::vector<int>> device_attributes;
    int device_attribute_answers = 0;
    std::optional<pixel_size> sixel_geometry; // the largest sixel image the screen can take now
    std::optional<int> color_registers;
    std::optional<pixel_size> text_area; // the screen's text area in pixels
    std::optional<pixel_size> cell; // one character cell in pixels
    std::optional<bool> kitty_graphics; // the graphics query answered: OK, or an error

    bool shows_sixel() const;
};

// The id the kitty graphics query carries, by which its answer is told from any other.
inline constexpr int kitty_query_id = 31;

class terminal_answer_reader {
public:
    void feed(char byte);
    // The input ended (the wait is over): a sequence begun and not finished is typed bytes.
    void finish();
    bool in_sequence() const { return !sequence_.empty(); }

    const terminal_answers& answers() const { return answers_; }
    // Every byte that was no answer, as it came.
    const std::string& typed() const { return typed_; }
    std::size_t answer_bytes() const { return answer_bytes_; }

private:
    void end_sequence();
    bool take_csi(const std::string& body);
    bool take_apc(const std::string& body);

    terminal_answers answers_;
    std::string sequence_;
    std::string typed_;
    std::size_t answer_bytes_ = 0;
};

} // namespace bbs
