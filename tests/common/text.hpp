// Whole files as bytes, and text cut into lines and comma-separated fields.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace viruraz::testing {

// The file's bytes as they are on disk; "" when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The lines of text, each without its '\n' and otherwise as written ("\r" stays). Empty lines
// are kept, so a stray blank line shows in the count; the '\n' that ends the text closes its
// last line and does not start another: "a\n\nb\n" is {"a", "", "b"}, "" is {}.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether text holds part anywhere.
inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The comma-separated fields of one line, as written: "a,,b" is {"a", "", "b"}.
inline std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

} // namespace viruraz::testing
