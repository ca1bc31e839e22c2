#pragma once
// Archives written byte by byte for the tests, so that a test can hold exactly the member it is about:
// a name with "..", a link, a device, a flag. Zip after PKWARE's APPNOTE, LHA with level-0 headers and
// the stored method -lh0-, as DOS archivers wrote them, or level 1 with a Unix mode; a cabinet after
// Microsoft's CAB format.

#include <cstdint>
#include <string>
#include <vector>

struct zip_member {
    std::string name; // bytes as stored
    std::string data;
    uint32_t unix_mode = 0; // 0: made on DOS, no mode
    bool utf8_name = false; // general purpose flag bit 11
    bool encrypted = false; // flag bit 0; the data are not really enciphered
    bool deflated = false;
};

std::string zip_archive(const std::vector<zip_member>& members);

struct lha_member {
    std::string name; // with '\' between folders, as DOS stored it
    std::string data;
    uint16_t unix_mode = 0; // type and permissions; set: a level-1 header made on Unix, with them
};

std::string lha_archive(const std::vector<lha_member>& members);

// A cabinet of one folder, stored without compression; names in the PC's code page (no UTF-8 mark).
std::string cab_archive(const std::vector<std::pair<std::string, std::string>>& files);
