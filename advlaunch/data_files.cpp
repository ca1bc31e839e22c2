#include "advlaunch/data_files.h"

#include "platform/dos/dos.h"

void rename_data_file(std::string old_name, std::string new_name)
{
    dos::rename_file(old_name, new_name);
    dos::check_io();
}

void scramble_prefix(std::string name, int32_t count)
{
    // The counter is tested after its first increment, so a count below 2 would never be met.
    if (count < 2)
        return;
    dos::byte_file reading, writing;
    dos::open_file(reading, name);
    dos::check_io();
    dos::open_file(writing, name);
    dos::check_io();
    int32_t counter = 1;
    do {
        const uint8_t plain = dos::read_byte(reading);
        dos::check_io();
        dos::write_byte(writing, plain ^ prefix_key);
        dos::check_io();
        ++counter;
    } while (counter != count);
    dos::close_file(reading);
    dos::check_io();
    dos::close_file(writing);
    dos::check_io();
}
