/*
 * Builds zip, LHA and cabinet archives in memory as byte strings. put16 and put32 write the
 * little-endian fields the three formats share, while each builder collects its parts in separate
 * strings first, because sizes, offsets and checksums have to be known before the field that holds
 * them is written. Names and modes are taken as given and not checked.
 */
#include "tests/magazine_copy/archive_fixtures.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// The low byte goes first whatever the host, and bits above the sixteenth are dropped: 0x1821
// becomes the bytes 21 18.
void put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data)
{
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib's header and trailer, which is
    // what zip's method 8 holds.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for deflateBound bytes a single Z_FINISH call can end the stream; in a smaller
    // buffer it could stop early and the check below would throw.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// CRC-16 of LHA: polynomial 0xA001, reflected, starting at 0.
uint16_t crc16(const std::string& data)
{
    // Bits are taken lowest first. The single byte 0x01 ends as 0xC0C1, and empty data give 0.
    uint16_t crc = 0;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

} // namespace

std::string zip_archive(const std::vector<zip_member>& members)
{
    // Both strings grow in one pass: local headers with their data in out, directory entries in
    // central, which is appended once the last member is in place.
    std::string out, central;
    // The date packs years since 1980, month and day as 12 << 9 | 1 << 5 | 1, the time packs the
    // hour as 12 << 11.
    constexpr uint32_t dos_time = 0x6000, dos_date = 0x1821; // 1992-01-01 12:00
    for (const zip_member& m : members) {
        const std::string stored = m.deflated ? raw_deflate(m.data) : m.data;
        // The checksum and the second size describe the unpacked data, even for a deflated member;
        // the first size is that of the bytes stored.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
        const uint32_t flags = (m.encrypted ? 1u : 0u) | (m.utf8_name ? 0x800u : 0u);
        const uint32_t method = m.deflated ? 8 : 0;
        // Taken before the local header is written, since the directory entry must point at the
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        out += "PK\x03\x04";
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        put32(out, static_cast<uint32_t>(stored.size()));
        put32(out, static_cast<uint32_t>(m.data.size()));
        put16(out, static_cast<uint32_t>(m.name.size()));
        put16(out, 0);
        out += m.name;
        out += stored;

        central += "PK\x01\x02";
        put16(central, m.unix_mode != 0 ? 0x0314 : 0x0014); // made by: Unix or DOS, version 2.0
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, crc);
        put32(central, static_cast<uint32_t>(stored.size()));
        put32(central, static_cast<uint32_t>(m.data.size()));
        put16(central, static_cast<uint32_t>(m.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The upper half carries the Unix mode, which readers use when the "made by" field above
        // says Unix; the lower half is the DOS attribute, folder or archive. A link of mode
        // 0120777 gives 0xA1FF0020.
        put32(central, m.unix_mode << 16 | (m.name.ends_with('/') ? 0x10 : 0x20));
        put32(central, offset);
        central += m.name;
    }
    const uint32_t central_at = static_cast<uint32_t>(out.size());
    out += central;
    out += "PK\x05\x06";
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, and has 16 bits: at most
    // 65,535 members.
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, central_at);
    put16(out, 0);
    return out;
}

std::string lha_archive(const std::vector<lha_member>& members)
{
    std::string out;
    for (const lha_member& m : members) {
        const bool unix = m.unix_mode != 0;
        // Level 1 counts its extended headers (here one, the Unix mode: 5 bytes) with the packed data.
        std::string extended;
        if (unix) {
            // Type byte, mode, then a next-header size of 0 that ends the chain.
            extended += '\x50';
            put16(extended, m.unix_mode);
            put16(extended, 0);
        }
        std::string header; // from the method on: what the size and the checksum cover
        header += "-lh0-";
        // Six bytes of data give 11 with the mode header and 6 without it.
        put32(header, static_cast<uint32_t>(m.data.size() + extended.size()));
        put32(header, static_cast<uint32_t>(m.data.size()));
        put16(header, 0x6000); // time
        put16(header, 0x1821); // date
        header += '\x20'; // archive attribute
        header += unix ? '\1' : '\0'; // level
        header += static_cast<char>(m.name.size());
        header += m.name;
        put16(header, crc16(m.data));
        if (unix) {
            header += 'U';
            put16(header, static_cast<uint32_t>(extended.size()));
        }
        uint8_t sum = 0;
        for (const char c : header)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        // The size has one byte and the header takes 22 bytes besides the name, or 25 with a mode,
        // so a name may have at most 233 or 230 bytes.
        out += static_cast<char>(header.size());
        out += static_cast<char>(sum);
        out += header;
        out += extended;
        out += m.data;
    }
    // A header size of 0 marks the end of the archive.
    out += '\0';
    return out;
}

std::string cab_archive(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string entries, data;
    // The files' bytes are joined into one stream, so an entry's offset counts unpacked bytes and
    // a data block may span two files.
    for (const auto& [name, bytes] : files) {
        put32(entries, static_cast<uint32_t>(bytes.size()));
        put32(entries, static_cast<uint32_t>(data.size())); // offset in the folder
        put16(entries, 0); // folder
        put16(entries, 0x1821); // date
        put16(entries, 0x6000); // time
        put16(entries, 0x20); // archive attribute
        entries += name;
        entries += '\0';
        data += bytes;
    }
    // Data blocks of at most 32 KiB, their checksums left 0 (none).
    std::string blocks;
    uint32_t block_count = 0;
    // The second condition writes one empty block when there are no data. 40,006 bytes make two
    // blocks, of 32,768 and 7,238.
    for (size_t at = 0; at < data.size() || block_count == 0; at += 32768, ++block_count) {
        const std::string block = data.substr(at, 32768);
        put32(blocks, 0);
        put16(blocks, static_cast<uint32_t>(block.size()));
        put16(blocks, static_cast<uint32_t>(block.size()));
        blocks += block;
    }
    constexpr uint32_t header_size = 36, folder_size = 8;
    // One file named 1.DAT has an entry of 16 + 5 + 1 = 22 bytes, which puts the first block at
    // 66.
    const uint32_t data_at = header_size + folder_size + static_cast<uint32_t>(entries.size());
    std::string out = "MSCF";
    put32(out, 0);
    put32(out, data_at + static_cast<uint32_t>(blocks.size()));
    put32(out, 0);
    put32(out, header_size + folder_size); // first file entry
    put32(out, 0);
    out += '\x03'; // version 1.3
    out += '\x01';
    put16(out, 1); // folders
    put16(out, static_cast<uint32_t>(files.size()));
    put16(out, 0); // flags
    put16(out, 0x0808); // set
    put16(out, 0); // cabinet number
    put32(out, data_at);
    put16(out, block_count);
    put16(out, 0); // stored
    return out + entries + blocks;
}
