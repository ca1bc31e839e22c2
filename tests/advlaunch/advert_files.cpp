#include "tests/advlaunch/advert_files.h"

#include <sys/stat.h>

#include "tests/platform/dos/dos_test_support.h"

std::string plain_content(size_t row, const std::string& player)
{
    if (row == 0)
        return player;
    std::string text;
    const size_t length = static_cast<size_t>(data_file_table[row].count) + 5 * row;
    for (size_t i = 0; text.size() < length; ++i)
        text += static_cast<char>('a' + (i * 7 + row) % 26);
    return text;
}

std::string flipped(std::string text, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ prefix_key);
    return text;
}

std::string stored_content(size_t row, const std::string& player)
{
    return flipped(plain_content(row, player), 0, static_cast<size_t>(data_file_table[row].count) - 1);
}

void write_stored_advert(const std::string& player)
{
    for (size_t row = 0; row < data_file_table.size(); ++row)
        write_file(data_file_table[row].stored_name, stored_content(row, player));
    ::chmod(data_file_table[0].stored_name, 0755);
}

void write_stored_advert(fake_dos_host& host, const std::string& player)
{
    for (size_t row = 0; row < data_file_table.size(); ++row)
        host.write_file(data_file_table[row].stored_name, stored_content(row, player));
    host.set_executable(data_file_table[0].stored_name);
}
