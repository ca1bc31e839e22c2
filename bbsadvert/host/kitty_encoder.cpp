#include "bbsadvert/host/kitty_encoder.h"

#include "bbsadvert/host/base64.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bbs {
namespace {

// The protocol's largest piece of payload in one escape sequence.
constexpr std::size_t chunk_size = 4096;
// kitty reads the action and the frame of every piece of an edit: a later piece without them
// would start a transmission that replaces the whole image with the edit, or a new frame.
constexpr std::string_view later_edit_keys = "a=f,r=1,q=2";

std::vector<unsigned char> compressed(const std::vector<unsigned char>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<unsigned char> out(size);
    // Past zlib's fastest level the rows the 6/5 widening repeats are found again: a third of the bytes.
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress a picture");
    out.resize(size);
    return out;
}

struct png_writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~png_writer() { png_destroy_write_struct(&png, &info); }
};

[[noreturn]] void png_failed(png_structp, png_const_charp message)
{
    throw std::runtime_error(std::string("libpng could not encode a picture: ") + message);
}

void png_append(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// An edit as an indexed PNG: a byte a pixel, the pixels left alone the transparent entry 0. The
// rows the 6/5 widening repeats go as rows of zeros through the "up" filter, so a low zlib level
// does (bench/bbsadvert_terminal_bench: the other filters and higher levels cost more CPU than
// the bytes they save). Empty when it needs more than 256 entries.
std::vector<unsigned char> indexed_png(const screen_patch& patch)
{
    std::array<std::uint8_t, 256> entry{};
    std::vector<png_color> palette{{0, 0, 0}};
    std::vector<png_byte> indices(patch.pixels.size());
    auto index = indices.begin();
    for (const std::uint16_t pixel : patch.pixels) {
        if (pixel == screen_patch::unchanged) {
            *index++ = 0;
            continue;
        }
        std::uint8_t& e = entry[pixel & 0xFF];
        if (e == 0) {
            if (palette.size() == 256)
                return {};
            e = static_cast<std::uint8_t>(palette.size());
            const std::uint32_t color = patch.colors[pixel];
            palette.push_back(
                {static_cast<png_byte>(color >> 16), static_cast<png_byte>(color >> 8), static_cast<png_byte>(color)});
        }
        *index++ = e;
    }
    std::vector<unsigned char> out;
    png_writer writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    writer.info = writer.png != nullptr ? png_create_info_struct(writer.png) : nullptr;
    if (writer.info == nullptr)
        throw std::runtime_error("libpng has no memory for a picture");
    png_set_write_fn(writer.png, &out, png_append, nullptr);
    png_set_compression_level(writer.png, 3);
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(patch.width), static_cast<png_uint_32>(patch.height),
        8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_PLTE(writer.png, writer.info, palette.data(), static_cast<int>(palette.size()));
    png_byte transparent = 0;
    png_set_tRNS(writer.png, writer.info, &transparent, 1, nullptr);
    png_write_info(writer.png, writer.info);
    for (int row = 0; row < patch.height; ++row)
        png_write_row(writer.png, &indices[static_cast<std::size_t>(row) * patch.width]);
    png_write_end(writer.png, nullptr);
    return out;
}

// The keys go with the first piece; the others repeat only `later_keys` and say whether more follow.
void append_command(
    std::string_view keys, std::string_view later_keys, const std::vector<unsigned char>& payload, std::string& out)
{
    const std::string encoded = base64(payload.data(), payload.size());
    const std::string_view text(encoded);
    std::size_t start = 0;
    do {
        const std::string_view piece = text.substr(start, chunk_size);
        start += piece.size();
        out += "\x1b_G";
        out += piece.data() == text.data() ? keys : later_keys;
        out += ',';
        out += start < text.size() ? "m=1" : "m=0";
        out += ';';
        out += piece;
        out += "\x1b\\";
    } while (start < text.size());
}

} // namespace

void kitty_encoder::encode(const screen_patch& patch, bool whole, std::string& out) const
{
    const std::string place = ",x=" + std::to_string(patch.x) + ",y=" + std::to_string(patch.y);
    if (!whole) {
        const std::vector<unsigned char> png = indexed_png(patch);
        if (!png.empty()) {
            append_command(
                "a=f,i=" + std::to_string(kitty_image_id) + ",r=1,f=100,q=2" + place, later_edit_keys, png, out);
            return;
        }
    }
    // Whole: 24-bit pixels. An edit of more colours than an indexed PNG holds: 32-bit, pixels left
    // alone fully transparent, blended over the image.
    const int depth = whole ? 3 : 4;
    std::vector<unsigned char> data(patch.pixels.size() * static_cast<std::size_t>(depth));
    auto byte = data.begin();
    for (const std::uint16_t pixel : patch.pixels) {
        const bool kept = pixel == screen_patch::unchanged;
        const std::uint32_t color = kept ? 0 : patch.colors[pixel];
        *byte++ = static_cast<unsigned char>(color >> 16);
        *byte++ = static_cast<unsigned char>(color >> 8);
        *byte++ = static_cast<unsigned char>(color);
        if (!whole)
            *byte++ = kept ? 0 : 255;
    }
    const std::string size = ",s=" + std::to_string(patch.width) + ",v=" + std::to_string(patch.height);
    const std::string id = "i=" + std::to_string(kitty_image_id);
    if (whole) {
        // q=2: no answers, which would arrive as keys. C=1: the cursor stays.
        append_command("a=T," + id + ",f=24,o=z,q=2,C=1" + size, "q=2", compressed(data), out);
    } else {
        append_command("a=f," + id + ",r=1,f=32,o=z,q=2" + place + size, later_edit_keys, compressed(data), out);
    }
}

void kitty_encoder::remove(std::string& out)
{
    out += "\x1b_Ga=d,d=I,i=" + std::to_string(kitty_image_id) + ",q=2\x1b\\";
}

} // namespace bbs
