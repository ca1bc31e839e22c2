#include "data_files.h"

#include "dos.h"

void rename_data_file(std::string old_name, std::string new_name)
{
    rename_file(old_name, new_name);
    check_io();
}

void scramble_prefix(std::string name, int32_t count)
{
    // The counter is tested after its first increment, so a count below 2 would never be met.
    if (count < 2)
        return;
    byte_file reading, writing;
    open_file(reading, name);
    check_io();
    open_file(writing, name);
    check_io();
    int32_t counter = 1;
    do {
        const uint8_t plain = read_byte(reading);
        check_io();
        write_byte(writing, plain ^ prefix_key);
        check_io();
        ++counter;
    } while (counter != count);
    close_file(reading);
    check_io();
    close_file(writing);
    check_io();
}
