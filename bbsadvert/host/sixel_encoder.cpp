#include "bbsadvert/host/sixel_encoder.h"

#include <sixel.h>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bbs {
namespace {

// A pixel index libsixel sets no bit for: at or past the image's colour count.
constexpr std::uint8_t no_color = 255;

// P2 = 1: pixels without a bit keep what the screen shows. libsixel writes no such parameter,
// so the string's introducer is ours.
constexpr std::string_view introducer = "\x1bP0;1;0";
constexpr std::string_view terminator = "\x1b\\";

int append_output(char* data, int size, void* target)
{
    static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
    return 0;
}

struct output_release {
    void operator()(sixel_output_t* output) const { sixel_output_unref(output); }
};
struct dither_release {
    void operator()(sixel_dither_t* dither) const { sixel_dither_unref(dither); }
};

void check(SIXELSTATUS status)
{
    if (SIXEL_FAILED(status))
        throw std::runtime_error(std::string("sixel encoding failed: ") + sixel_helper_format_error(status));
}

// One image: the pixels of the colours `part` lists (at most 256, or 255 when others stay transparent).
void encode_image(const screen_patch& patch, const std::vector<std::uint16_t>& part, std::string& out)
{
    std::array<std::uint8_t, 256> local;
    local.fill(no_color);
    std::vector<unsigned char> palette(part.size() * 3);
    for (std::size_t i = 0; i < part.size(); ++i) {
        local[part[i]] = static_cast<std::uint8_t>(i);
        const std::uint32_t color = patch.colors[part[i]];
        palette[3 * i] = static_cast<unsigned char>(color >> 16);
        palette[3 * i + 1] = static_cast<unsigned char>(color >> 8);
        palette[3 * i + 2] = static_cast<unsigned char>(color);
    }
    std::vector<unsigned char> pixels(patch.pixels.size());
    std::transform(patch.pixels.begin(), patch.pixels.end(), pixels.begin(),
        [&](std::uint16_t pixel) { return pixel == screen_patch::unchanged ? no_color : local[pixel & 0xFF]; });

    sixel_output_t* raw_output = nullptr;
    check(sixel_output_new(&raw_output, append_output, &out, nullptr));
    const std::unique_ptr<sixel_output_t, output_release> output(raw_output);
    sixel_output_set_skip_dcs_envelope(output.get(), 1);
    sixel_output_set_8bit_availability(output.get(), 0);
    sixel_dither_t* raw_dither = nullptr;
    check(sixel_dither_new(&raw_dither, static_cast<int>(part.size()), nullptr));
    const std::unique_ptr<sixel_dither_t, dither_release> dither(raw_dither);
    sixel_dither_set_palette(dither.get(), palette.data());
    sixel_dither_set_pixelformat(dither.get(), SIXEL_PIXELFORMAT_PAL8);

    out += introducer;
    check(sixel_encode(pixels.data(), patch.width, patch.height, 8, dither.get(), output.get()));
    out += terminator;
}

} // namespace

sixel_encoder::sixel_encoder(int color_registers)
    : color_registers_(std::clamp(color_registers, 2, 256))
{
}

void sixel_encoder::encode(const screen_patch& patch, std::string_view place, std::string& out) const
{
    // libsixel begins an image of fewer rows than one band with a graphics new line, which would
    // draw it a band low: such a patch goes as one band, the rows added left as they are.
    constexpr int band = 6;
    if (patch.height > 0 && patch.height < band) {
        screen_patch taller = patch;
        taller.height = band;
        taller.pixels.resize(static_cast<std::size_t>(patch.width) * band, screen_patch::unchanged);
        encode(taller, place, out);
        return;
    }
    // Runs of one colour are the rule: each run is looked at once.
    std::array<bool, 256> used{};
    bool transparent = false;
    std::uint16_t last = screen_patch::unchanged;
    for (const std::uint16_t pixel : patch.pixels) {
        if (pixel == last)
            continue;
        last = pixel;
        if (pixel == screen_patch::unchanged)
            transparent = true;
        else
            used[pixel & 0xFF] = true;
    }
    transparent = transparent || patch.pixels.empty() || patch.pixels.front() == screen_patch::unchanged;
    std::vector<std::uint16_t> colors;
    for (std::size_t i = 0; i < patch.colors.size() && i < used.size(); ++i)
        if (used[i])
            colors.push_back(static_cast<std::uint16_t>(i));
    if (colors.empty())
        return;
    // Each image of several leaves the colours of the others transparent, so needs an index for that.
    const auto registers = static_cast<std::size_t>(color_registers_);
    const std::size_t per_image = colors.size() <= std::min<std::size_t>(registers, transparent ? 255 : 256)
        ? colors.size()
        : std::min<std::size_t>(registers, 255);
    for (std::size_t first = 0; first < colors.size(); first += per_image) {
        const std::vector<std::uint16_t> part(colors.begin() + static_cast<std::ptrdiff_t>(first),
            colors.begin() + static_cast<std::ptrdiff_t>(std::min(colors.size(), first + per_image)));
        out += place;
        encode_image(patch, part, out);
    }
}

} // namespace bbs
