#pragma once
// What the terminal is sent to show the picture in pixels, from the first clear to the removal at
// the end: host-free, so tests can read it back through a decoder.

#include <memory>
#include <string>

#include "bbsadvert/host/kitty_encoder.h"
#include "bbsadvert/host/picture_stream.h"
#include "bbsadvert/host/sixel_encoder.h"
#include "bbsadvert/host/terminal_picture.h"

namespace bbs {

class graphics_stream final : public picture_stream {
public:
    explicit graphics_stream(const graphics_choice& choice);

    const graphics_choice& choice() const override { return choice_; }
    void set_scale(int scale) override;
    void begin(std::string& out) override;
    void present(const vga_frame& frame, const palette_colors& palette, std::string& out) override;
    void end(std::string& out) const override;
    std::string leave() const override;

private:
    int park_row() const;

    graphics_choice choice_;
    std::unique_ptr<terminal_picture> picture_;
    sixel_encoder sixels_;
    kitty_encoder kitty_;
    bool whole_next_ = true; // kitty: the next patch sends the whole image anew
};

std::string cursor_to(int row, int column);

} // namespace bbs
