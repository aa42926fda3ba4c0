// Whole runs through the run library, as any front end makes them: refused before anything is
// computed when an output cannot be written, else the steps, the outputs and the closing
// messages through the front end's own channel.
#include "common/default_state.hpp"
#include "common/scratch.hpp"
#include "resultfile/resultfile.hpp"
#include "run/checkpoint.hpp"
#include "run/run.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace viruraz::run {
namespace {

using testing::ScratchDir;

struct Said {
    std::vector<std::string> lines;
    Front front() {
        return {[this](const std::string& line) { lines.push_back(line); }, stderr, false,
                "test: "};
    }
};

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(RunOpen, RefusesAnOutputThatCannotBeWrittenBeforeAnythingIsComputed) {
    struct Case {
        const char* name;
        void (*set)(Options&, const ScratchDir&);
        const char* says;
    };
    const Case cases[] = {
        {"two outputs, one file",
         [](Options& o, const ScratchDir& d) { o.save = o.history = d / "same.txt"; },
         "--history and --save name the same file "},
        {"a folder as the summary", [](Options& o, const ScratchDir& d) { o.summary = d.path(); },
         "cannot write --summary"},
        {"a frame the run writes is a folder",
         [](Options& o, const ScratchDir& d) {
             o.frames = d.path();
             o.steps  = 100;
             std::filesystem::create_directory(d / "frame_000100.png");
         },
         "cannot write --frames"},
        {"a probe off the grid",
         [](Options& o, const ScratchDir& d) {
             o.history = d / "h.csv";
             o.probes.push_back({1000, 0, "far"});
         },
         "--probe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Options opt;
        opt.quiet = true;
        c.set(opt, dir);
        const auto before = dir.names();
        Said said;
        const auto opened = run::Run::open(opt, said.front(), nullptr);
        ASSERT_TRUE(std::holds_alternative<int>(opened));
        EXPECT_EQ(std::get<int>(opened), kExitBadInput);
        ASSERT_EQ(said.lines.size(), 1u);
        EXPECT_NE(said.lines[0].find(c.says), std::string::npos) << said.lines[0];
        EXPECT_EQ(dir.names(), before); // nothing written
    }
}

TEST(Execute, ComputesTheStepsAndWritesTheOutputs) {
    ScratchDir dir;
    Options opt;
    opt.steps   = 5;
    opt.quiet   = true;
    opt.save    = dir / "field.txt";
    opt.history = dir / "history.csv";
    Said said;
    EXPECT_EQ(execute(opt, said.front(), nullptr), kExitOk);

    // The same five steps here: the saved field is theirs, byte for byte.
    auto s = testing::make_state();
    for (int k = 0; k < 5; ++k)
        advance(*s);
    ASSERT_EQ(write_result(*s, dir / "here.txt"), std::nullopt);
    EXPECT_EQ(read_text(dir / "field.txt"), read_text(dir / "here.txt"));

    const std::string history = read_text(dir / "history.csv");
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 6);
    ASSERT_EQ(said.lines.size(), 1u); // the summary line, through the front end
    EXPECT_EQ(said.lines[0].rfind("5 steps, t = 0.05, err = ", 0), 0u) << said.lines[0];
}

TEST(Execute, StepsOneAtATimeFromTheOpenedRun) {
    // A front end that paces the steps itself opens the run and reads its state between them.
    Options opt;
    opt.steps = 3;
    opt.quiet = true;
    Said said;
    auto opened = run::Run::open(opt, said.front(), nullptr);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<run::Run>>(opened));
    run::Run& r = *std::get<std::unique_ptr<run::Run>>(opened);
    EXPECT_EQ(r.state().nt, 0);
    EXPECT_EQ(r.steps(nullptr).steps_done, 3);
    EXPECT_EQ(r.state().nt, 3);
    EXPECT_EQ(r.finish(nullptr), kExitOk);
}

// A checkpoint of the format before the spin, the moment and the pictures' colours were kept
// (version 1) is refused with its version named, and nothing is written.
TEST(Checkpoint, OfTheFormerVersionIsRefusedByName) {
    ScratchDir dir;
    Options opt;
    opt.quiet      = true;
    opt.steps      = 10;
    opt.checkpoint = dir / "run.ck";
    Said said;
    ASSERT_EQ(execute(opt, said.front(), nullptr), kExitOk);

    // The same bytes under the version-1 header.
    const auto now = read_checkpoint_file(dir / "run.ck");
    ASSERT_TRUE(now) << now.error();
    ArchiveWriter head;
    head(std::uint32_t(1), std::uint64_t(now->bytes.size()), crc32(now->bytes));
    {
        std::ofstream out(dir / "old.ck", std::ios::binary);
        out << kCheckpointMagic << head.bytes() << now->bytes;
    }

    Options resume;
    resume.resume = dir / "old.ck";
    resume.steps  = 20;
    resume.quiet  = true;
    resume.save   = dir / "out.txt";
    resume.given  = {"--steps", "--quiet", "--save"};
    Said refused;
    EXPECT_NE(execute(resume, refused.front(), nullptr), kExitOk);
    std::string said_text;
    for (const std::string& line : refused.lines)
        said_text += line + "\n";
    EXPECT_NE(said_text.find("format version 1"), std::string::npos) << said_text;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

} // namespace
} // namespace viruraz::run
