// libFuzzer target for the names of an archive's members and an image's files, the only text of the
// file that becomes a path here: whatever the bytes, a kept name is folders and a leaf below the copy,
// none empty, "." or "..", none with a separator or a control character, and splitting it again
// gives the same parts in either DOS or Unix form.
#include "magazine_copy/magazine_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string joined(const std::vector<std::string>& parts, char separator)
{
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : std::string(1, separator)) + part;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const magazine::member_name split = magazine::split_member_name(name);
    if (split.problem != magazine::name_problem::none) {
        if (!split.parts.empty() && split.problem != magazine::name_problem::parent
            && split.problem != magazine::name_problem::bad_character)
            std::abort();
        return 0;
    }
    if (split.parts.empty())
        std::abort();
    for (const std::string& part : split.parts) {
        if (part.empty() || part == "." || part == ".." || part.size() > 255)
            std::abort();
        for (const char c : part)
            if (c == '/' || c == '\\' || static_cast<uint8_t>(c) < 0x20)
                std::abort();
    }
    for (const char separator : {'/', '\\'}) {
        const magazine::member_name again = magazine::split_member_name(joined(split.parts, separator));
        if (again.problem != magazine::name_problem::none || again.parts != split.parts)
            std::abort();
    }
    const std::string folded = magazine::folded(name);
    if (folded.size() != name.size() || magazine::folded(folded) != folded)
        std::abort();
    return 0;
}
