// libFuzzer target for the reader of the terminal's answers: whatever arrives, every byte is either
// part of an answer or handed back as typed, in order, and the values read are sizes a screen can have.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bbsadvert/host/terminal_answers.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void require_size(const std::optional<bbs::pixel_size>& size)
{
    require(!size || (size->width >= 0 && size->height >= 0 && size->width <= (1 << 20) && size->height <= (1 << 20)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bbs::terminal_answer_reader reader;
    for (std::size_t i = 0; i < size; ++i)
        reader.feed(static_cast<char>(data[i]));
    reader.finish();
    require(!reader.in_sequence());
    require(reader.typed().size() + reader.answer_bytes() == size);
    // Typed bytes keep their order: they are the input with the answers taken out.
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (const char c : reader.typed()) {
        at = input.find(c, at);
        require(at != std::string::npos);
        ++at;
    }
    const bbs::terminal_answers& answers = reader.answers();
    require_size(answers.sixel_geometry);
    require_size(answers.text_area);
    require_size(answers.cell);
    require(!answers.color_registers || *answers.color_registers >= 0);
    require(answers.device_attribute_answers >= (answers.device_attributes ? 1 : 0));
    return 0;
}
