// Saving: a save that fails for any reason reports it, naming the file, and leaves an existing
// file exactly as it was, with no temporary file behind; a save that succeeds replaces the
// file whole and keeps its permissions.
#include "common/scratch.hpp"
#include "common/state_at_rest.hpp"
#include "common/text.hpp"
#include "resultfile/replacing_file.hpp"
#include "resultfile/resultfile.hpp"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace viruraz {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::ScratchDir;
using testing::state_at_rest;
using testing::write_bytes;

// Put in place before a save so the tests can check that a failed save keeps it byte for byte.
const std::string kOldFile = "an earlier result, to be kept\r\n";

// False when there is no error at all, so a save that wrongly succeeds fails the check.
bool contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

TEST(ResultFileSaving, FolderMissingIsReported) {
    ScratchDir dir;
    const auto s     = state_at_rest(61, 41);
    const auto path  = dir / "no such folder" / "field.txt";
    const auto error = write_result(*s, path);
    EXPECT_TRUE(contains(error, path.string())) << error.value_or("");
    EXPECT_TRUE(contains(error, "No such file or directory")) << error.value_or("");
    // Nothing may be created in the scratch folder, neither the missing folder nor a temporary
    // file.
    EXPECT_TRUE(dir.names().empty());
}

// The target name is a folder holding a file; the save is refused and the folder and its contents
// stay.
TEST(ResultFileSaving, FolderAsTargetIsReportedAndKept) {
    ScratchDir dir;
    fs::create_directory(dir / "field.txt");
    write_bytes(dir / "field.txt" / "inside", kOldFile);
    const auto error = write_result(*state_at_rest(61, 41), dir / "field.txt");
    EXPECT_TRUE(contains(error, "is a folder")) << error.value_or("");
    EXPECT_EQ(read_bytes(dir / "field.txt" / "inside"), kOldFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
}

TEST(ResultFileSaving, FolderNotWritableKeepsTheOldFile) {
    // Root passes permission checks, so the refusal this test needs would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    ScratchDir dir;
    write_bytes(dir / "field.txt", kOldFile);
    // Without write permission on the folder no entry can be made in it, though field.txt itself
    // stays writable; the expected "Permission denied" thus shows the save does not overwrite the
    // old file in place.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    const auto error = write_result(*state_at_rest(61, 41), dir / "field.txt");
    // Restored before any check, so the scratch folder can still be emptied and removed whatever
    // the result.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(contains(error, "Permission denied")) << error.value_or("");
    EXPECT_EQ(read_bytes(dir / "field.txt"), kOldFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
}

// The disk fills up halfway: a child process whose file size limit (RLIMIT_FSIZE) is far
// below the size of the file makes the write itself fail, for root too.
TEST(ResultFileSaving, WriteFailingHalfwayKeepsTheOldFile) {
    ScratchDir dir;
    write_bytes(dir / "field.txt", kOldFile);
    const auto s = state_at_rest(61, 41);
    // Carries the child's error message to the parent.
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_fd[0]);
        // 4096 bytes is far below the 61 × 41 file at rest: a 13-byte header plus 2501 node lines
        // of 7 bytes, 17520 bytes.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        const auto error = write_result(*s, dir / "field.txt");
        // The exit status tells the parent whether the failure was reported: 0 if write_result
        // returned an error, 1 if it claimed success; _exit skips the test framework's teardown in
        // the child.
        if (error)
            (void)!::write(pipe_fd[1], error->data(), error->size());
        ::_exit(error ? 0 : 1);
    }
    ::close(pipe_fd[1]);
    std::string message;
    char buf[512];
    // Reads until end of file, which comes when the child exits, since the parent has already
    // closed its own write end.
    for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;)
        message.append(buf, std::size_t(n));
    ::close(pipe_fd[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    // The text after "cannot write: " is the system's message for EFBIG.
    EXPECT_NE(message.find((dir / "field.txt").string() + ": cannot write: File too large"),
              std::string::npos)
        << message;
    EXPECT_EQ(read_bytes(dir / "field.txt"), kOldFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
}

TEST(ResultFileSaving, FieldThatIsNotFiniteIsNotWritten) {
    ScratchDir dir;
    write_bytes(dir / "field.txt", kOldFile);
    auto s           = state_at_rest(61, 41);
    // The message must name the quantity and the node of the value that is not finite.
    s->v(2, 3)       = std::nan("");
    const auto error = write_result(*s, dir / "field.txt");
    EXPECT_TRUE(contains(error, "v of node (i = 2, j = 3) is nan")) << error.value_or("");
    EXPECT_EQ(read_bytes(dir / "field.txt"), kOldFile);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
}

TEST(ResultFileSaving, SuccessReplacesTheWholeFileAndKeepsItsPermissions) {
    ScratchDir dir;
    // Half a million bytes, so a save that wrote over the old file without cutting it would leave
    // a tail the size check sees.
    write_bytes(dir / "field.txt", std::string(500000, 'x')); // longer than the new file
    ::chmod((dir / "field.txt").c_str(), 0640);
    ASSERT_EQ(write_result(*state_at_rest(5, 4), dir / "field.txt"), std::nullopt);
    EXPECT_EQ(read_bytes(dir / "field.txt").substr(0, 13), "5,4,0,100\r\n0 ");
    // 11 bytes of header "5,4,0,100\r\n" plus 20 node lines "0 0 0\r\n" of 7 bytes: 151 bytes.
    EXPECT_EQ(fs::file_size(dir / "field.txt"), 11 + 20 * 7u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "field.txt").c_str(), &st), 0);
    // 07777 keeps the permission bits, including setuid, setgid and sticky, which must match the
    // 0640 set before the save.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
}

TEST(ResultFileSaving, SymbolicLinkIsFollowedNotReplaced) {
    ScratchDir dir;
    fs::create_directory(dir / "runs");
    write_bytes(dir / "runs" / "field.txt", kOldFile);
    // A relative link target, resolved from the folder holding the link.
    fs::create_symlink(fs::path("runs") / "field.txt", dir / "latest.txt");
    ASSERT_EQ(write_result(*state_at_rest(5, 4), dir / "latest.txt"), std::nullopt);
    // The link itself stays a link; only the file it names gets the new content.
    EXPECT_TRUE(fs::is_symlink(dir / "latest.txt"));
    EXPECT_EQ(read_bytes(dir / "runs" / "field.txt").substr(0, 11), "5,4,0,100\r\n");
}

// Until it is complete the new file has no name in the folder (where the system allows it),
// so a program killed while writing leaves nothing behind.
TEST(ResultFileSaving, FileBeingWrittenHasNoNameUntilComplete) {
    ScratchDir dir;
    write_bytes(dir / "field.txt", kOldFile);
    // ReplacingFile is used directly here to look at the folder between writing and commit.
    auto file = ReplacingFile::create(dir / "field.txt");
    ASSERT_TRUE(file.ok()) << file.error();
    file->write(std::string(1 << 20, 'x'));
    // After a megabyte of writing the folder still lists only the old file, and its content is the
    // old one.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
    EXPECT_EQ(read_bytes(dir / "field.txt"), kOldFile);
    // commit() returns no message on success; only then does the name show the new content.
    ASSERT_EQ(file->commit(), std::nullopt);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"field.txt"});
    EXPECT_EQ(read_bytes(dir / "field.txt").size(), std::size_t(1) << 20);
}

TEST(ResultFileSaving, LinkToNoFileYetCreatesTheFileItNames) {
    ScratchDir dir;
    // A link to a file that does not exist yet.
    fs::create_symlink("new.txt", dir / "latest.txt");
    ASSERT_EQ(write_result(*state_at_rest(5, 4), dir / "latest.txt"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "latest.txt"));
    EXPECT_EQ(read_bytes(dir / "new.txt").substr(0, 11), "5,4,0,100\r\n");
}

TEST(ResultFileSaving, LinkIntoAMissingFolderIsRefused) {
    ScratchDir dir;
    // Its target lies in a folder that does not exist, so no file can be made there.
    fs::create_symlink("missing/new.txt", dir / "latest.txt");
    EXPECT_TRUE(contains(write_result(*state_at_rest(5, 4), dir / "latest.txt"),
                         "cannot create a file in the folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "latest.txt"));
    // The refused save leaves only the link in the folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"latest.txt"});
}

} // namespace
} // namespace viruraz
