// A test fixture for runs of viruraz-batch: a working folder that holds only what the program
// writes (and what a test puts there).
#pragma once

#include "common/process.hpp"
#include "common/scratch.hpp"
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace viruraz::testing {

class BatchRun : public ::testing::Test {
protected:
    // Runs viruraz-batch with args in the working folder.
    Finished run(const std::vector<std::string>& args) {
        return run_program(VIRURAZ_BATCH, args, work.path());
    }
    // Starts viruraz-batch with args in the working folder, for a test that acts while it runs.
    std::unique_ptr<Process> start(const std::vector<std::string>& args) {
        return std::make_unique<Process>(VIRURAZ_BATCH, args, work.path());
    }
    std::filesystem::path at(const std::string& name) const { return work / name; }

    ScratchDir work; // the program's current folder
};

} // namespace viruraz::testing
