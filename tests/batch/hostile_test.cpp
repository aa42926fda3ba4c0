// viruraz-batch against inputs and outputs that are no ordinary files, and against signals and
// limits that strike in the middle of its work: it ends, promptly and with the right status,
// and replaces nothing it should keep.
#include "batch_fixture.hpp"
#include "common/state_at_rest.hpp"
#include "resultfile/resultfile.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace viruraz::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opens the FIFO for writing once a reader has it open (before then the open fails).
int writer_end(const fs::path& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

void write_all(int fd, const std::string& bytes) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// Every entry under folder with what it holds: a file's bytes, a link's target, "folder" or
// "other"; for checking that a refused run changed nothing.
std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[name] = read_bytes(e.path());
        else
            out[name] = e.is_directory() ? "folder" : "other";
    }
    return out;
}

TEST_F(BatchRun, EndlessDeviceAsLoadIsRefusedAtOnce) {
    const Finished f = run({"--load", "/dev/zero", "--save", "out.txt"});
    EXPECT_EQ(f.status, 2);
    EXPECT_TRUE(has(f.err, "cannot load /dev/zero: line 1: nx in the header is longer than any "
                           "number (1000 characters or more): \"\\x00\\x00"))
        << f.err;
    EXPECT_TRUE(work.names().empty());
}

TEST_F(BatchRun, FieldStreamedThroughAFifoLoads) {
    auto s     = state_at_rest(61, 41);
    s->u(3, 4) = 0.25;
    ASSERT_EQ(write_result(*s, at("a.txt")), std::nullopt);
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    auto p       = start({"--load", "pipe", "--steps", "0", "--save", "b.txt", "--quiet"});
    const int fd = writer_end(at("pipe"));
    ASSERT_GE(fd, 0);
    write_all(fd, read_bytes(at("a.txt")));
    ::close(fd);
    const Finished f = p->wait();
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(read_bytes(at("b.txt")), read_bytes(at("a.txt")));
}

TEST_F(BatchRun, SignalDuringTheLoadEndsItWritingNothing) {
    write_bytes(at("out.txt"), "an earlier field");
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    auto p       = start({"--load", "pipe", "--save", "out.txt", "--history", "history.csv"});
    const int fd = writer_end(at("pipe")); // the runner reads: its handler is set
    ASSERT_GE(fd, 0);
    write_all(fd, "61,41,0,100\r\n0 0 0\r\n"); // and it waits for more
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::kill(p->pid(), SIGTERM), 0);
    const Finished f = p->wait();
    ::close(fd);
    EXPECT_EQ(f.status, 128 + SIGTERM);
    EXPECT_TRUE(has(f.err, "stopped by signal 15 while loading pipe; nothing computed, nothing "
                           "written"))
        << f.err;
    EXPECT_EQ(read_bytes(at("out.txt")), "an earlier field");
    EXPECT_EQ(work.names(), (std::vector<std::string>{"out.txt", "pipe"}));
}

// A socket file in folder, bound and left behind.
void make_socket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST_F(BatchRun, OutputThatIsNoRegularFileIsRefusedBeforeTheRun) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", at("null-link"));
    // A socket's name must be short: it is bound by its relative name in the working folder.
    const fs::path here = fs::current_path();
    fs::current_path(work.path());
    make_socket("sock");
    fs::current_path(here);
    struct Target {
        const char* name;
        const char* says;
    };
    const std::string long_name(256, 'n');
    const Target targets[] = {
        {"/dev/null", "is not a regular file"},
        {"fifo", "is not a regular file"},
        {"null-link", "is not a regular file"},
        {"sock", "is not a regular file"},
        {long_name.c_str(), "the file name is longer than the 255 bytes"},
    };
    for (const char* output :
         {"--save", "--history", "--forces", "--summary", "--surface", "--png", "--force-plot"})
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(output) + " " + std::string(target.name).substr(0, 20));
            const Finished f = run({output, target.name, "--steps", "1"});
            EXPECT_EQ(f.status, 2);
            EXPECT_TRUE(
                has(f.err, fmt::format("cannot write {} {}: {}", output, target.name, target.says)))
                << f.err;
            EXPECT_TRUE(has(f.err, "nothing computed")) << f.err;
        }
    EXPECT_TRUE(fs::is_fifo(at("fifo")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_socket(at("sock")));
    EXPECT_EQ(work.names(), (std::vector<std::string>{"fifo", "null-link", "sock"}));
}

// In the folders of the frames and of the VTK files, an entry the run would write that is no
// regular file is refused before the run; names the run would not write are left alone.
TEST_F(BatchRun, FolderOutputsRefuseEntriesThatAreNoRegularFiles) {
    fs::create_directory(at("out"));
    struct Case {
        const char* option;
        const char* entry; // made a FIFO in out/
        bool refused;
    };
    const Case cases[] = {
        {"--frames", "frame_000020.png", true},  // every 10 steps, 30 of them
        {"--frames", "frame_000025.png", false}, // not a multiple of 10
        {"--frames", "frame_000040.png", false}, // beyond the run
        {"--frames", "frame_20.png", false},     // not a name the run writes
        {"--vtk", "field_000010.vts", true},
        {"--vtk", "field_000030.vts", true}, // the last step's field
        {"--vtk", "fields.pvd", true},
        {"--vtk", "wall.vtp", true},
        {"--vtk", "field_000015.vts", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.entry);
        const fs::path fifo = at("out") / c.entry;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string every =
            std::string(c.option) == "--frames" ? "--frame-every" : "--vtk-every";
        const Finished f = run({c.option, "out", every, "10", "--steps", "30", "--quiet"});
        if (c.refused) {
            EXPECT_EQ(f.status, 2) << f.err;
            EXPECT_TRUE(has(f.err, fmt::format("cannot write {} out/{}: is not a regular file",
                                               c.option, c.entry)))
                << f.err;
        } else {
            EXPECT_EQ(f.status, 0) << f.err;
        }
        EXPECT_TRUE(fs::is_fifo(fifo)); // never replaced
        fs::remove_all(at("out"));
        fs::create_directory(at("out"));
    }
}

// A symbolic link planted in an output folder under a name the run writes there is replaced by
// the file, never written through: what it names keeps its bytes, and a dangling one makes
// nothing where it points.
TEST_F(BatchRun, LinksPlantedInOutputFoldersAreReplacedNotFollowed) {
    struct Case {
        const char* option;
        const char* entry; // a link in out/
        const char* to;    // what it names
    };
    const Case cases[] = {
        {"--frames", "frame_000010.png", "victim.txt"},
        {"--frames", "frame_000020.png", "/dev/null"},
        {"--frames", "frame_000020.png", "made-by-nobody.txt"}, // dangling
        {"--vtk", "field_000010.vts", "victim.txt"},
        {"--vtk", "field_000020.vts", "/dev/null"},
        {"--vtk", "fields.pvd", "victim.txt"},
        {"--vtk", "wall.vtp", "made-by-nobody.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.entry + " -> " + c.to);
        fs::create_directory(at("out"));
        write_bytes(at("victim.txt"), "the victim's own bytes");
        const fs::path to = c.to[0] == '/' ? fs::path(c.to) : at(c.to);
        fs::create_symlink(to, at("out") / c.entry);
        const std::string every =
            std::string(c.option) == "--frames" ? "--frame-every" : "--vtk-every";
        const Finished f = run({c.option, "out", every, "10", "--steps", "20", "--quiet"});
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("out") / c.entry)));
        EXPECT_EQ(read_bytes(at("victim.txt")), "the victim's own bytes");
        EXPECT_EQ(work.names(), (std::vector<std::string>{"out", "victim.txt"}));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        fs::remove_all(at("out"));
    }
}

// Two outputs that would write one file, counting the files the frames and VTK folders will
// hold, are refused before the run, naming both and the file; names the folders never write
// pass. The run has 20 steps, frames and VTK files every 10.
TEST_F(BatchRun, OutputsThatNameOneFileAreRefusedBeforeTheRun) {
    struct Case {
        std::vector<std::string> args;
        const char* says; // empty: the run goes ahead
    };
    const Case cases[] = {
        {{"--vtk", "clash", "--save", "clash/field_000020.vts"},
         "--save and --vtk name the same file clash/field_000020.vts"},
        {{"--vtk", "clash", "--summary", "clash/fields.pvd"},
         "--summary and --vtk name the same file clash/fields.pvd"},
        {{"--vtk", "clash", "--history", "clash/../clash/wall.vtp"},
         "--history and --vtk name the same file clash/../clash/wall.vtp"},
        {{"--vtk", "clash", "--forces", "link-into-clash.csv"},
         "--forces and --vtk name the same file link-into-clash.csv"},
        {{"--vtk", "clash-link", "--surface", "clash/field_000010.vts"},
         "--surface and --vtk name the same file clash/field_000010.vts"},
        {{"--frames", "clash", "--png", "clash/frame_000010.png"},
         "--png and --frames name the same file clash/frame_000010.png"},
        {{"--frames", "clash", "--checkpoint", "./clash//frame_000020.png"},
         "--checkpoint and --frames name the same file ./clash//frame_000020.png"},
        {{"--frames", "new", "--force-plot", "new"}, "--force-plot names the --frames folder new"},
        {{"--frames", "clash", "--load", "clash/frame_000010.png"},
         "--frames would overwrite the --load file clash/frame_000010.png"},
        {{"--save", "a.txt", "--summary", "./a.txt"},
         "--save and --summary name the same file a.txt"},
        {{"--vtk", "clash", "--save", "clash/field_000015.vts"}, ""},
        {{"--frames", "clash", "--png", "clash/frame_000030.png"}, ""},
        {{"--frames", "clash", "--vtk", "clash"}, ""},
    };
    fs::create_directory(at("clash"));
    fs::create_symlink("clash", at("clash-link"));
    fs::create_symlink("clash/field_000010.vts", at("link-into-clash.csv"));
    auto s = state_at_rest(61, 41);
    ASSERT_EQ(write_result(*s, at("clash/frame_000010.png")), std::nullopt);
    const auto before = tree(work.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        std::vector<std::string> args = c.args;
        for (const auto& [folder, every] :
             {std::pair{"--frames", "--frame-every"}, {"--vtk", "--vtk-every"}})
            if (std::find(args.begin(), args.end(), folder) != args.end())
                args.insert(args.end(), {every, "10"});
        args.insert(args.end(), {"--steps", "20", "--quiet"});
        const Finished f = run(args);
        if (*c.says == 0) {
            EXPECT_EQ(f.status, 0) << f.err;
        } else {
            EXPECT_EQ(f.status, 2) << f.err;
            EXPECT_EQ(f.err, fmt::format("viruraz-batch: {}; nothing computed\n", c.says));
            EXPECT_EQ(tree(work.path()), before);
        }
        fs::remove_all(at("clash"));
        fs::remove(at("a.txt"));
        fs::create_directory(at("clash"));
        ASSERT_EQ(write_result(*s, at("clash/frame_000010.png")), std::nullopt);
    }
}

// The frames and VTK folders are made with their parents once the run is accepted; one that
// cannot be made is refused with the system's reason, and a run refused for anything else
// makes none.
TEST_F(BatchRun, MissingOutputFoldersAreMadeOnlyForARunThatGoesAhead) {
    struct Case {
        std::vector<std::string> args;
        const char* says; // empty: the run goes ahead
        const char* made; // a file the run writes there, or the folder that must not exist
    };
    const Case cases[] = {
        {{"--frames", "new/deeper/fr", "--frame-every", "10"},
         "",
         "new/deeper/fr/frame_000020.png"},
        {{"--vtk", "new/vtk"}, "", "new/vtk/wall.vtp"},
        {{"--vtk", "a-file/vtk"},
         "cannot make the --vtk folder a-file/vtk: Not a directory; nothing computed",
         "a-file/vtk"},
        {{"--vtk", "new", "--save", "missing/out.txt"},
         "cannot write --save missing/out.txt",
         "new"},
        {{"--frames", "new", "--history", "h.csv", "--probe", "1000,0"}, "--probe", "new"},
    };
    write_bytes(at("a-file"), "a file, not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--steps", "20", "--quiet"});
        const Finished f = run(args);
        if (*c.says == 0) {
            EXPECT_EQ(f.status, 0) << f.err;
            EXPECT_TRUE(fs::is_regular_file(at(c.made)));
        } else {
            EXPECT_EQ(f.status, 2) << f.err;
            EXPECT_TRUE(has(f.err, c.says)) << f.err;
            EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
            EXPECT_FALSE(fs::exists(at(c.made)));
            EXPECT_EQ(work.names(), std::vector<std::string>{"a-file"});
        }
        fs::remove_all(at("new"));
    }
}

// What a write killed between naming its temporary file and the rename left beside an output
// is removed by the next run that writes that output; anything else that only looks like it
// (another output's, a link, a folder, a file with a second link or another owner, a name
// not quite of the pattern) stays.
TEST_F(BatchRun, LeftoversOfAKilledWriteGoAtTheNextWriteOfTheirOutput) {
    enum Kind { file, link, folder, second_link, other_owner };
    struct Case {
        const char* entry;
        Kind kind;
        bool removed;
    };
    const Case cases[] = {
        {".out.txt.tmp-abcd1234", file, true},
        {"fr/.frame_000010.png.tmp-0a1b2c3d", file, true},
        {"fr/.frame_000015.png.tmp-0a1b2c3d", file, false}, // no frame the run writes
        {".out.txt.tmp-abcd123", file, false},
        {".out.txt.tmp-ABCD1234", file, false},
        {".out.txt.tmp-abcd12345", file, false},
        {".other.txt.tmp-abcd1234", file, false},
        {"out.txt.tmp-abcd1234", file, false},
        {".out.txt.tmp-link0000", link, false},
        {".out.txt.tmp-fold0000", folder, false},
        {".out.txt.tmp-hard0000", second_link, false},
        {".out.txt.tmp-else0000", other_owner, false},
    };
    fs::create_directory(at("fr"));
    write_bytes(at("kept.txt"), "a file of its own");
    for (const Case& c : cases) {
        const fs::path p = at(c.entry);
        switch (c.kind) {
        case file:
            write_bytes(p, "61,41,0,100 a whole field");
            break;
        case link:
            fs::create_symlink("kept.txt", p);
            break;
        case folder:
            fs::create_directory(p);
            break;
        case second_link:
            fs::create_hard_link(at("kept.txt"), p);
            break;
        case other_owner:
            write_bytes(p, "someone else's");
            if (::chown(p.c_str(), 65534, 65534) != 0)
                fs::remove(p); // not permitted here: nothing to check
            break;
        }
    }
    const Finished f = run(
        {"--steps", "20", "--save", "out.txt", "--frames", "fr", "--frame-every", "10", "--quiet"});
    EXPECT_EQ(f.status, 0) << f.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        if (c.kind == other_owner && !fs::exists(fs::symlink_status(at(c.entry))))
            continue;
        EXPECT_EQ(fs::exists(fs::symlink_status(at(c.entry))), !c.removed);
    }
    EXPECT_EQ(read_bytes(at("kept.txt")), "a file of its own");
}

TEST_F(BatchRun, SaveThroughADanglingLinkCreatesTheFileItNames) {
    fs::create_directory(at("fields"));
    fs::create_symlink("fields/made.txt", at("link.txt"));
    const Finished f = run({"--steps", "0", "--save", "link.txt", "--quiet"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at("fields/made.txt"))));
    EXPECT_EQ(read_bytes(at("fields/made.txt")).substr(0, 8), "61,41,0,");
    EXPECT_EQ(fs::directory_iterator(at("fields"))->path().filename(), "made.txt");
}

// A signal while the outputs are written (sent by the run itself at its first fsync): every
// output is finished whole and replaces its target, and the run ends with the signal's status,
// saying so.
TEST_F(BatchRun, SignalWhileTheOutputsAreWrittenFinishesThemWhole) {
    write_bytes(at("out.txt"), "an earlier field");
    Environment env;
    env.set["LD_PRELOAD"]          = VIRURAZ_FSYNC_SIGNAL;
    env.set["VIRURAZ_TEST_SIGNAL"] = std::to_string(SIGINT);
    // A sanitized runner must let the preloaded library come before its runtime.
    const char* asan        = std::getenv("ASAN_OPTIONS");
    env.set["ASAN_OPTIONS"] = std::string(asan != nullptr && *asan != 0 ? asan : "detect_leaks=1")
                              + ":verify_asan_link_order=0";
    const Finished f = run_program(VIRURAZ_BATCH,
                                   {"--steps", "20", "--quiet", "--save", "out.txt", "--forces",
                                    "forces.csv", "--summary", "summary.json"},
                                   work.path(), env);
    EXPECT_EQ(f.status, 128 + SIGINT) << f.err;
    EXPECT_TRUE(has(f.err, "signal 2 came while the outputs were written; they were finished "
                           "whole"))
        << f.err;
    EXPECT_EQ(work.names(), (std::vector<std::string>{"forces.csv", "out.txt", "summary.json"}));
    auto s                 = state_at_rest(61, 41);
    const Result<double> t = read_result(*s, at("out.txt"));
    ASSERT_TRUE(t) << t.error();
    EXPECT_NEAR(*t, 0.2, 1e-9);
    const std::string forces = read_bytes(at("forces.csv"));
    EXPECT_EQ(std::count(forces.begin(), forces.end(), '\n'), 21); // the header and 20 steps
    const auto summary = nlohmann::json::parse(read_bytes(at("summary.json")));
    EXPECT_EQ(summary["run"]["steps"], 20);
}

// Runs viruraz-batch with args in folder, with folder/full a file system of one page that a
// filler has filled, mounted in a namespace of the run's own (gone when it ends); nothing when
// the system lets no one make such a namespace.
std::optional<Finished> run_on_full_disk(const fs::path& folder,
                                         const std::vector<std::string>& args) {
    const std::string mount = "mount -t tmpfs -o size=4k none full && { head -c 4096 /dev/zero "
                              ">full/filler 2>/dev/null; true; }";
    const Finished probe =
        run_program("/usr/bin/unshare",
                    {"--user", "--map-root-user", "--mount", "/bin/sh", "-c", mount}, folder);
    if (probe.status != 0)
        return std::nullopt;
    std::vector<std::string> words = {"--user",     "--map-root-user",
                                      "--mount",    "/bin/sh",
                                      "-c",         mount + " && exec \"$0\" \"$@\"",
                                      VIRURAZ_BATCH};
    words.insert(words.end(), args.begin(), args.end());
    return run_program("/usr/bin/unshare", words, folder);
}

// A full disk is a write error of the output that met it, told in one line naming the option,
// the file and the system's reason; the PNG encoder never meets the disk, so it says nothing of
// its own.
TEST_F(BatchRun, FullDiskNamesTheOptionTheFileAndTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const char* const full = "No space left on device";
    const Case cases[]     = {
            {{"--save", "full/out.txt"}, "cannot write --save full/out.txt: cannot write: "},
            {{"--history", "full/h.csv"}, "cannot write --history full/h.csv: cannot write: "},
            {{"--forces", "full/f.csv"}, "cannot write --forces full/f.csv: cannot write: "},
            {{"--surface", "full/s.csv"}, "cannot write --surface full/s.csv: cannot write: "},
            {{"--summary", "full/s.json"}, "cannot write --summary full/s.json: cannot write: "},
            {{"--png", "full/p.png"}, "cannot write --png full/p.png: cannot write: "},
            {{"--force-plot", "full/fp.png"}, "cannot write --force-plot full/fp.png: cannot write: "},
            {{"--checkpoint", "full/run.ckpt"},
             "cannot write --checkpoint full/run.ckpt: cannot write: "},
            {{"--frames", "full", "--frame-every", "10"},
             "--frames stopped at step 10: full/frame_000010.png: cannot write: "},
            {{"--vtk", "full", "--vtk-every", "10"},
             "--vtk files stopped at step 10: full/field_000010.vts: cannot write: "},
    };
    fs::create_directory(at("full"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--steps", "20", "--quiet"});
        const auto f = run_on_full_disk(work.path(), args);
        if (!f)
            GTEST_SKIP() << "no file system of one's own can be mounted here";
        EXPECT_EQ(f->status, 1) << f->err;
        EXPECT_TRUE(has(f->err, std::string("viruraz-batch: ") + c.says + full + "\n")) << f->err;
        EXPECT_FALSE(has(f->err, "libpng")) << f->err;
        EXPECT_FALSE(has(f->err, "encoder")) << f->err;
        EXPECT_EQ(work.names(), std::vector<std::string>{"full"});
        EXPECT_TRUE(fs::is_empty(at("full")));
    }
}

// Frames beyond the file size limit (ulimit -f): the same one line, here with "File too
// large", and nothing from the PNG library.
TEST_F(BatchRun, FramesBeyondTheFileSizeLimitSayWhichFrameAndWhy) {
    fs::create_directory(at("fr"));
    const Finished f = run_program("/bin/sh",
                                   {"-c",
                                    "ulimit -f 8 && exec \"$0\" --steps 20 --frames fr "
                                    "--frame-every 10 --quiet",
                                    VIRURAZ_BATCH},
                                   work.path());
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_TRUE(has(f.err, "viruraz-batch: --frames stopped at step 10: fr/frame_000010.png: "
                           "cannot write: File too large\n"))
        << f.err;
    EXPECT_FALSE(has(f.err, "libpng")) << f.err;
    EXPECT_EQ(work.names(), std::vector<std::string>{"fr"});
}

TEST_F(BatchRun, FileSizeLimitIsAWriteErrorThatKeepsTheOldFile) {
    write_bytes(at("out.txt"), "an earlier field");
    // 8 blocks of 512 bytes: the header fits, the field (about 150 kB) does not.
    const Finished f = run_program(
        "/bin/sh", {"-c", "ulimit -f 8 && exec \"$0\" --steps 0 --save out.txt", VIRURAZ_BATCH},
        work.path());
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_TRUE(has(f.err, "out.txt: cannot write: File too large")) << f.err;
    EXPECT_EQ(read_bytes(at("out.txt")), "an earlier field");
    EXPECT_EQ(work.names(), std::vector<std::string>{"out.txt"});
}

} // namespace
} // namespace viruraz::testing
