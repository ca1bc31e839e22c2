#pragma once
// Base64 with padding (RFC 4648's standard alphabet), for the kitty graphics protocol's payloads.

#include <cstddef>
#include <string>

namespace bbs {

std::string base64(const unsigned char* data, std::size_t size);

} // namespace bbs
