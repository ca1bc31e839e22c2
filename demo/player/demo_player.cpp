// Stand-in for the sound advert's player: follows the script named by its argument, printing
// each step, and checks that every animation and sound it names starts with a plain header.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// The file DOS would open for the name: the current folder's entry that matches it when case is
// ignored, as on a magazine's disk with upper-case names.
std::string dos_name(const std::string& name)
{
    const auto folded = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        });
        return text;
    };
    std::error_code ec;
    if (name.find('/') != std::string::npos || std::filesystem::exists(name, ec))
        return name;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec))
        if (folded(entry.path().filename().string()) == folded(name))
            return entry.path().filename().string();
    return name;
}

std::string head_of(const std::string& name, size_t length)
{
    std::ifstream file(dos_name(name), std::ios::binary);
    std::string head(length, '\0');
    file.read(head.data(), static_cast<std::streamsize>(length));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

bool is_voc(const std::string& name)
{
    return head_of(name, 20) == std::string("Creative Voice File\x1a");
}

// FLI animations carry 0xAF11 (little-endian) at offset 4.
bool is_fli(const std::string& name)
{
    const std::string head = head_of(name, 6);
    return head.size() == 6 && head[4] == '\x11' && head[5] == '\xaf';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: pramuzet.exe SCRIPT\n";
        return 2;
    }
    std::ifstream script(dos_name(argv[1]));
    if (!script) {
        std::cerr << "pramuzet.exe: cannot read the script " << argv[1] << "\n";
        return 1;
    }
    int faults = 0;
    for (std::string line; std::getline(script, line);) {
        if (line.empty() || line[0] == ';')
            continue;
        const std::string word = line.substr(0, line.find(' '));
        const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "text") {
            std::cout << rest << "\n";
        } else if (word == "show" || word == "play") {
            const bool plain = word == "show" ? is_fli(rest) : is_voc(rest);
            std::cout << (word == "show" ? "[animation " : "[sound ") << rest
                      << (plain ? "]" : ": scrambled or missing]") << "\n";
            faults += plain ? 0 : 1;
        } else {
            std::cerr << "pramuzet.exe: unknown script line: " << line << "\n";
            ++faults;
        }
    }
    return faults == 0 ? 0 : 1;
}
