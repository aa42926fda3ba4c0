// A test fixture for runs of viruraz-batch: a working folder that holds only what the program
// writes (and what a test puts there), and a separate one for its caught output.
#pragma once

#include "resultfile/scratch_dir.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace viruraz::test {

class BatchRun : public testing::Test {
protected:
    Finished run(const std::vector<std::string>& args) {
        return Program(work.path(), io.path(), args).wait();
    }
    std::filesystem::path at(const std::string& name) const { return work / name; }

    ScratchDir work; // the program's current folder
    ScratchDir io;   // its stdout and stderr
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

} // namespace viruraz::test
