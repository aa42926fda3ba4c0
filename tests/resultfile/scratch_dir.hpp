// Test helpers: a fresh temporary folder removed with its contents afterwards, whole-file
// reads and writes, and a state of given counts at rest.
#pragma once

#include "state/state.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace viruraz::test {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        std::string name = (fs::temp_directory_path() / "viruraz-test-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = name;
    }
    ~ScratchDir() {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&)            = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // Names of the files in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A state of nx × ny nodes at rest after the set-up (no grid).
inline std::unique_ptr<State> state_at_rest(int nx, int ny) {
    auto s = std::make_unique<State>();
    Params prm;
    prm.nx = nx;
    prm.ny = ny;
    setup(*s, prm);
    return s;
}

} // namespace viruraz::test
