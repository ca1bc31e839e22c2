/*
 * Turns a stream of terminal output into pixels that a test can read back, in two layers: a screen
 * that sixel images paint and one kitty image lying over it. feed cuts the stream into complete
 * escape sequences and passes each to the handler for its kind. The handlers share the cursor, so
 * a cursor move must come before the image it is meant to position. Departures from the expected
 * formats are collected as fault texts, mostly without stopping the parsing.
 */
#include "tests/bbsadvert/pixel_terminal.h"

#include <glib.h>
#include <png.h>
#include <zlib.h>

#include <map>

namespace bbs::testing {
namespace {

// An empty field counts as 0, so ";5" gives 0 and 5, and "5;" gives 5 and 0. Characters other than
// digits and semicolons are skipped.
std::vector<int> numbers(std::string_view text)
{
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            values.push_back(value);
            value = 0;
            any = true;
        }
    }
    // Empty text gives no values at all, which callers tell apart from a single 0.
    if (any)
        values.push_back(value);
    return values;
}

// The number at text[i...], i moved past it.
int number_at(std::string_view text, std::size_t& i)
{
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    return value;
}

} // namespace

// The screen starts out blank and has one entry per pixel, row after row: 25 rows of 16 pixels by
// 80 columns of 8 make 400 lines of 640.
pixel_terminal::pixel_terminal(int rows, int columns, int cell_width, int cell_height)
    : rows_(rows)
    , columns_(columns)
    , cell_width_(cell_width)
    , cell_height_(cell_height)
    , screen_(static_cast<std::size_t>(rows * cell_height) * static_cast<std::size_t>(columns * cell_width), blank)
{
}

// The output may be split between calls at any byte. An unfinished sequence stays in pending_ and
// is scanned again from its ESC when more arrives.
void pixel_terminal::feed(std::string_view bytes)
{
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
        if (pending_[i] != '\x1b') {
            ++i; // text: none is expected, none is drawn
            continue;
        }
        if (i + 1 >= pending_.size())
            break;
        const char kind = pending_[i + 1];
        if (kind == '[') {
            std::size_t end = i + 2;
            // Parameters run up to the first byte from "@" to "~", which is the final byte.
            while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7E))
                ++end;
            if (end >= pending_.size())
                break;
            // The body keeps its final byte: ESC [ 2 J is passed on as "2J". It is therefore never
            // empty, which control_sequence relies on when it takes the last character.
            control_sequence(std::string_view(pending_).substr(i + 2, end - i - 1));
            i = end + 1;
        } else if (kind == 'P' || kind == '_') {
            const std::size_t end = pending_.find("\x1b\\", i + 2);
            if (end == std::string::npos)
                break;
            const std::string_view body = std::string_view(pending_).substr(i + 2, end - i - 2);
            if (kind == 'P')
                sixel(body);
            else
                kitty(body);
            i = end + 2;
        } else {
            i += 2; // a string terminator on its own, or another escape: nothing to draw
        }
    }
    // Here i stands at the ESC of an unfinished sequence, or at the end if nothing is left over.
    pending_.erase(0, i);
}

// The caller must keep x and y inside the screen; they are not checked. A blank pixel of the kitty
// image lets the screen show through, and no image colour can be mistaken for blank because
// colours have a zero top byte.
std::uint32_t pixel_terminal::pixel(int x, int y) const
{
    if (image_placed_ && x >= image_x_ && x < image_x_ + image_width_ && y >= image_y_
        && y < image_y_ + image_height_) {
        const std::uint32_t shown = image_[static_cast<std::size_t>(y - image_y_) * image_width_ + (x - image_x_)];
        if (shown != blank)
            return shown;
    }
    return screen_[static_cast<std::size_t>(y) * width() + x];
}

void pixel_terminal::control_sequence(std::string_view body)
{
    const char final_byte = body.back();
    const std::string_view parameters = body.substr(0, body.size() - 1);
    if (final_byte == 'H') {
        const std::vector<int> at = numbers(parameters);
        // Rows and columns count from 1, and a missing or zero one means 1: ";7H" goes to row 1,
        // column 7.
        cursor_row_ = !at.empty() && at[0] > 0 ? at[0] : 1;
        cursor_column_ = at.size() > 1 && at[1] > 0 ? at[1] : 1;
    } else if (final_byte == 'J' && parameters == "2") {
        std::fill(screen_.begin(), screen_.end(), blank);
        // After a clear, a transmission with a=t is a fault until a=T places an image again.
        image_placed_ = false;
    } else if (parameters == "?25") {
        cursor_shown_ = final_byte == 'h';
    }
}

void pixel_terminal::put(int x, int y, std::uint32_t color)
{
    // A pixel outside is dropped, as its index would land in another row or beyond the buffer.
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        faults_.push_back("pixel past the screen at " + std::to_string(x) + "," + std::to_string(y));
        return;
    }
    // The pixel is still drawn. With 25 rows of 16 pixels, this starts at y 384.
    if (y >= (rows_ - 1) * cell_height_)
        faults_.push_back("pixel on the last row, which scrolls the screen: y " + std::to_string(y));
    screen_[static_cast<std::size_t>(y) * width() + x] = color;
}

// Paints at the cursor's cell in bands six pixels high: x runs along the band, and band is the
// offset of its top line from the image's top.
void pixel_terminal::sixel(std::string_view body)
{
    const std::size_t q = body.find('q');
    if (q == std::string_view::npos) {
        faults_.push_back("a device control string that is no sixel image");
        return;
    }
    const std::vector<int> parameters = numbers(body.substr(0, q));
    // With P2 at 1, as in "0;1;0", unset pixels keep what the screen held.
    const bool transparent = parameters.size() > 1 && parameters[1] == 1;
    const int left = (cursor_column_ - 1) * cell_width_;
    const int top = (cursor_row_ - 1) * cell_height_;
    // The registers start empty for each image, so an image has to define every colour it uses.
    std::map<int, std::uint32_t> registers;
    int color = 0;
    int x = 0, band = 0;
    ++images_;
    for (std::size_t i = q + 1; i < body.size();) {
        const char c = body[i];
        if (c == '"') {
            ++i;
            std::vector<int> raster;
            while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == ';')) {
                raster.push_back(number_at(body, i));
                if (i < body.size() && body[i] == ';')
                    ++i;
            }
            // Only a full set such as "1;1;320;200" fills the area, and it must do so before the
            // sixels are painted over it.
            if (raster.size() != 4 || raster[0] != raster[1])
                faults_.push_back("raster attributes other than square pixels with a size");
            else if (!transparent)
                for (int y = 0; y < raster[3]; ++y)
                    for (int column = 0; column < raster[2]; ++column)
                        put(left + column, top + y, background);
        } else if (c == '#') {
            ++i;
            std::vector<int> values{number_at(body, i)};
            while (i < body.size() && body[i] == ';') {
                ++i;
                values.push_back(number_at(body, i));
            }
            // "#3" only selects register 3, while "#3;2;100;0;50" also sets it, to 0x640032.
            color = values[0];
            if (values.size() == 5) {
                if (values[1] != 2 || values[2] > 100 || values[3] > 100 || values[4] > 100)
                    faults_.push_back("a colour that is not RGB in percent");
                registers[color] = static_cast<std::uint32_t>(values[2] << 16 | values[3] << 8 | values[4]);
            } else if (values.size() != 1) {
                faults_.push_back("a malformed colour introducer");
            }
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be added to the
            // same six lines.
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            band += 6;
            ++i;
        } else if (c == '!' || (c >= '?' && c <= '~')) {
            // A plain sixel counts once; "!12~" paints twelve columns with all six pixels set.
            int repeat = 1;
            if (c == '!') {
                ++i;
                repeat = number_at(body, i);
            }
            if (i >= body.size() || body[i] < '?' || body[i] > '~') {
                faults_.push_back("a repeat without its sixel");
                return;
            }
            // The lowest bit is the top pixel: "B" is 66 - 63 = 3, the upper two of the six.
            const int bits = body[i++] - '?';
            const auto found = registers.find(color);
            // A sixel without pixels only moves x on and needs no colour. Otherwise an unset
            // register is drawn as 0.
            if (bits != 0 && found == registers.end())
                faults_.push_back("a register used before its colour was set");
            for (int n = 0; n < repeat; ++n, ++x)
                for (int bit = 0; bit < 6; ++bit)
                    if ((bits & 1 << bit) != 0)
                        put(left + x, top + band + bit, found != registers.end() ? found->second : 0);
        } else {
            faults_.push_back(std::string("an unknown byte in a sixel image: ") + c);
            ++i;
        }
    }
}

// Splits one piece into keys and payload and joins it to the pieces before it. The command runs
// only when a piece arrives without m=1.
void pixel_terminal::kitty(std::string_view body)
{
    if (body.empty() || body.front() != 'G') {
        faults_.push_back("an APC string that is no graphics command");
        return;
    }
    const std::size_t semicolon = body.find(';');
    const std::string keys(
        body.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1));
    const std::string_view payload = semicolon == std::string_view::npos ? "" : body.substr(semicolon + 1);
    std::map<std::string, std::string> key;
    for (std::size_t start = 0; start < keys.size();) {
        // The last item has no comma after it and ends with the text.
        const std::size_t end = std::min(keys.find(',', start), keys.size());
        const std::string item = keys.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos)
            key[item.substr(0, equals)] = item.substr(equals + 1);
        start = end + 1;
    }
    if (!kitty_continued_) {
        kitty_keys_ = key;
    } else {
        // As kitty does it: a later piece without a=f goes on with a transmission, so the piece
        // of a frame edit becomes one of the whole image; with a=f its own r says which frame
        // (none: a new one).
        for (const auto& [name, value] : key)
            if (name != "m" && name != "q" && name != "a" && name != "r")
                faults_.push_back("a later piece of a command with keys of its own: " + keys);
        if (key["a"] == "f") {
            kitty_keys_["a"] = "f";
            kitty_keys_.erase("r");
            if (key.count("r") != 0)
                kitty_keys_["r"] = key["r"];
        } else if (kitty_keys_["a"] == "f") {
            kitty_keys_["a"] = "t";
        }
        if (key.count("q") != 0)
            kitty_keys_["q"] = key["q"];
    }
    // Joined while still base64, so a piece may end anywhere within a group of four characters.
    kitty_payload_ += payload;
    kitty_continued_ = key["m"] == "1";
    if (kitty_continued_)
        return;
    std::map<std::string, std::string> all_keys;
    // The collected state is emptied before the command runs, so the next one starts afresh even
    // if this one ends early.
    all_keys.swap(kitty_keys_);
    const std::string data = kitty_payload_;
    kitty_payload_.clear();
    kitty_command(all_keys, data);
}

// Carries out a complete command: a deletion at once, anything else after its payload has been
// decoded to pixels.
void pixel_terminal::kitty_command(std::map<std::string, std::string> key, const std::string& payload)
{
    // Put together first, because looking up a missing key below adds it to the map with an empty
    // value.
    std::string keys;
    for (const auto& [name, value] : key)
        keys += (keys.empty() ? "" : ",") + name + "=" + value;
    const std::string action = key.count("a") != 0 ? key["a"] : "t";
    if (action == "d") {
        image_placed_ = false;
        image_.clear();
        return;
    }
    // Only q=2 silences both success and error replies, which would otherwise arrive as the
    // program's input.
    if (key["q"] != "2")
        faults_.push_back("a graphics command that asks to be answered: " + keys);
    gsize decoded_size = 0;
    guchar* decoded = g_base64_decode(payload.c_str(), &decoded_size);
    const std::vector<unsigned char> data(decoded, decoded + decoded_size);
    g_free(decoded);
    int width = 0, height = 0, depth = 4;
    std::vector<unsigned char> pixels;
    if (key["f"] == "100") {
        // A PNG carries its own size; libpng reads it as 8-bit RGBA.
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_memory(&png, data.data(), data.size()) != 0) {
            // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it.
            png.format = PNG_FORMAT_RGBA;
            pixels.resize(PNG_IMAGE_SIZE(png));
            if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0)
                pixels.clear();
        }
        width = static_cast<int>(png.width);
        height = static_cast<int>(png.height);
        png_image_free(&png);
        if (pixels.empty()) {
            faults_.push_back("a PNG libpng cannot read: " + keys);
            return;
        }
    } else {
        // Raw pixels need s and v as numbers; std::stoi throws without them.
        width = std::stoi(key["s"]);
        height = std::stoi(key["v"]);
        depth = key["f"] == "32" ? 4 : 3;
        pixels.resize(static_cast<std::size_t>(width) * height * depth);
        // uncompress takes the room available in size and leaves the number of bytes written
        // there.
        uLongf size = static_cast<uLongf>(pixels.size());
        const bool inflated = key["o"] == "z" ? uncompress(pixels.data(), &size, data.data(), data.size()) == Z_OK
                                              : (size = data.size()) == pixels.size();
        if (key["o"] != "z" && inflated)
            std::copy(data.begin(), data.end(), pixels.begin());
        // Data that inflates to fewer bytes than the pixels need is caught by the second test: 2
        // by 2 pixels of 3 bytes need exactly 12.
        if (!inflated || size != pixels.size()) {
            faults_.push_back("graphics data of the wrong size: " + keys);
            return;
        }
    }
    // Edits and replacements count too, but not data that could not be decoded.
    ++images_;
    const auto rgb = [&](std::size_t i) {
        return static_cast<std::uint32_t>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    };
    if (action == "T") {
        image_.assign(static_cast<std::size_t>(width) * height, 0);
        for (std::size_t i = 0; i < image_.size(); ++i)
            image_[i] = rgb(i * depth);
        image_width_ = width;
        image_height_ = height;
        // The place is fixed now; later cursor moves and a=t leave it alone.
        image_x_ = (cursor_column_ - 1) * cell_width_;
        image_y_ = (cursor_row_ - 1) * cell_height_;
        image_placed_ = true;
        if (image_y_ + height > (rows_ - 1) * cell_height_ || image_x_ + width > this->width())
            faults_.push_back("an image past the screen or on its last row");
    } else if (action == "f" && key["r"] == "1" && depth == 4) {
        const int x0 = std::stoi(key["x"]);
        const int y0 = std::stoi(key["y"]);
        // An edit 10 wide fits an image 320 wide up to x 310; further right it would spill into
        // the next line.
        if (x0 + width > image_width_ || y0 + height > image_height_) {
            faults_.push_back("an edit past the image");
            return;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
                // Alpha 255 replaces the pixel and 0 leaves the old one. Anything between changes
                // nothing and is a fault.
                if (pixels[i + 3] == 255)
                    image_[static_cast<std::size_t>(y0 + y) * image_width_ + (x0 + x)] = rgb(i);
                else if (pixels[i + 3] != 0)
                    faults_.push_back("a partly transparent pixel");
            }
        }
    } else if (action == "t" && image_placed_) {
        // New data for the placed image: it shows that instead, its transparent pixels letting
        // the screen through.
        image_.assign(static_cast<std::size_t>(width) * height, 0);
        for (std::size_t i = 0; i < image_.size(); ++i)
            image_[i] = depth == 4 && pixels[i * 4 + 3] == 0 ? blank : rgb(i * depth);
        image_width_ = width;
        image_height_ = height;
    } else {
        // Also reached by a=t with no image placed, and by a=f for a frame other than 1 or without
        // alpha.
        faults_.push_back("an unexpected graphics command: " + keys);
    }
}

} // namespace bbs::testing
