/*
 * Splits a terminal's input, fed one byte at a time, into answers and everything else. An Esc
 * opens a sequence held in sequence_; once its end arrives, end_sequence hands the body to
 * take_csi or take_apc, which record it in answers_ or refuse it. Refused, overlong and broken
 * sequences go to typed_ whole and in order. finish must follow the last byte, or an unfinished
 * sequence stays out of typed_.
 */
#include "bbsadvert/host/terminal_answers.h"

#include <algorithm>
#include <string_view>

namespace bbs {
namespace {

constexpr char escape = '\x1b';
// Longer than any answer asked for; past this a sequence is taken for typed bytes.
constexpr std::size_t longest_control_sequence = 64;
constexpr std::size_t longest_string = 256;
constexpr int largest_number = 1 << 20;

// Numbers separated by ';'; nullopt when anything else is there or a number is absurd.
std::optional<std::vector<int>> numbers(std::string_view text)
{
    // Empty text gives an empty list, but a number missing beside a ';' counts as 0: "5;" gives 5
    // and 0.
    std::vector<int> values;
    int value = 0;
    bool digits = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            // Checked after each digit, so value is at most 1048576 before the next multiplication
            // and cannot overflow an int.
            if (value > largest_number)
                return std::nullopt;
            digits = true;
        } else if (c == ';') {
            values.push_back(value);
            value = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (digits || !values.empty())
        values.push_back(value);
    return values;
}

bool is_final(char c)
{
    return c >= 0x40 && c <= 0x7E;
}

bool is_csi_middle(char c)
{
    return c >= 0x20 && c <= 0x3F;
}

} // namespace

bool terminal_answers::shows_sixel() const
{
    // The search starts at the second value, so 62;4 shows sixel while a lone 4 does not.
    return device_attributes && device_attributes->size() > 1
        && std::find(device_attributes->begin() + 1, device_attributes->end(), 4) != device_attributes->end();
}

void terminal_answer_reader::feed(char byte)
{
    if (sequence_.empty()) {
        if (byte == escape)
            sequence_ = byte;
        else
            typed_ += byte;
        return;
    }
    if (sequence_.size() == 1) {
        if (byte == '[' || byte == '_') {
            sequence_ += byte;
            return;
        }
        // A lone Esc typed, or Alt with a key: no answer starts so.
        typed_ += sequence_;
        // Cleared before the byte is fed again, so that call goes no deeper and a second Esc opens
        // a new sequence.
        sequence_.clear();
        feed(byte);
        return;
    }
    if (sequence_[1] == '[') {
        if (is_final(byte) && sequence_.size() < longest_control_sequence) {
            sequence_ += byte;
            end_sequence();
        } else if (is_csi_middle(byte) && sequence_.size() < longest_control_sequence) {
            sequence_ += byte;
        } else {
            // The byte that broke the sequence off is judged afresh, since it may be the Esc of
            // the next answer.
            typed_ += sequence_;
            sequence_.clear();
            feed(byte);
        }
        return;
    }
    // A string, ended by ST (Esc \).
    if (sequence_.size() >= longest_string) {
        typed_ += sequence_;
        sequence_.clear();
        feed(byte);
        return;
    }
    sequence_ += byte;
    // Four bytes is the shortest string, Esc _ Esc \, and lets end_sequence take two off each end.
    if (sequence_.size() >= 4 && sequence_[sequence_.size() - 2] == escape && byte == '\\')
        end_sequence();
}

void terminal_answer_reader::finish()
{
    typed_ += sequence_;
    sequence_.clear();
}

void terminal_answer_reader::end_sequence()
{
    const bool csi = sequence_[1] == '[';
    // A CSI body keeps its final byte, which take_csi needs; a string body loses the two bytes of
    // ST.
    const std::string body = csi ? sequence_.substr(2) : sequence_.substr(2, sequence_.size() - 4);
    if (csi ? take_csi(body) : take_apc(body))
        answer_bytes_ += sequence_.size();
    else
        typed_ += sequence_;
    sequence_.clear();
}

bool terminal_answer_reader::take_csi(const std::string& body)
{
    const char final_byte = body.back();
    const bool private_marker = !body.empty() && body.front() == '?';
    const std::string_view parameters
        = std::string_view(body).substr(private_marker ? 1 : 0, body.size() - 1 - (private_marker ? 1 : 0));
    const auto values = numbers(parameters);
    // Arrow keys such as Esc [ A carry no numbers and are refused here, so they stay typed.
    if (!values || values->empty())
        return false;
    if (private_marker && final_byte == 'c') {
        answers_.device_attributes = *values;
        ++answers_.device_attribute_answers;
        return true;
    }
    if (private_marker && final_byte == 'S' && values->size() >= 2) {
        // Item 1 is the number of colour registers, item 2 the sixel geometry; status 0 is success.
        const int item = (*values)[0];
        const int status = (*values)[1];
        // A failure status is still an answer: its bytes are kept out of typed_, but the stored
        // value is left alone.
        if (item == 1 && values->size() == 3) {
            if (status == 0)
                answers_.color_registers = (*values)[2];
            return true;
        }
        if (item == 2 && values->size() == 4) {
            if (status == 0)
                answers_.sixel_geometry = pixel_size{(*values)[2], (*values)[3]};
            return true;
        }
        return item == 1 || item == 2;
    }
    if (!private_marker && final_byte == 't' && values->size() == 3) {
        // Height comes before width: 6;16;8t is a cell 8 wide and 16 high.
        const pixel_size size{(*values)[2], (*values)[1]};
        if ((*values)[0] == 4) {
            answers_.text_area = size;
            return true;
        }
        if ((*values)[0] == 6) {
            answers_.cell = size;
            return true;
        }
    }
    return false;
}

// The graphics answer: G, keys such as i=31 up to ';', then OK or an error.
bool terminal_answer_reader::take_apc(const std::string& body)
{
    if (body.empty() || body.front() != 'G')
        return false;
    const auto message_start = body.find(';');
    if (message_start == std::string::npos)
        return false;
    const std::string_view keys = std::string_view(body).substr(1, message_start - 1);
    bool ours = false;
    for (std::size_t start = 0; start <= keys.size();) {
        // Items are compared whole, so i=310 is not taken for i=31. After the last comma end is
        // the size, and start then passes it and ends the loop.
        const std::size_t end = std::min(keys.find(',', start), keys.size());
        if (keys.substr(start, end - start) == "i=" + std::to_string(kitty_query_id))
            ours = true;
        start = end + 1;
    }
    if (!ours)
        return false;
    answers_.kitty_graphics = std::string_view(body).substr(message_start + 1) == "OK";
    return true;
}

} // namespace bbs
