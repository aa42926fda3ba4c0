// Runs the built viruraz-batch as a separate process in a given folder, with its stdout and
// stderr caught in files of that folder's parent scratch space.
#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace viruraz::test {

struct Finished {
    int status = -1; // exit status, or 128 + the signal that ended the process
    std::string out, err;
};

class Program {
public:
    // Starts the program with args in folder cwd; its output goes to files in io_dir.
    Program(const std::filesystem::path& cwd, const std::filesystem::path& io_dir,
            const std::vector<std::string>& args)
        : out_path_(io_dir / "stdout.txt"), err_path_(io_dir / "stderr.txt") {
        std::vector<std::string> argv_text{VIRURAZ_BATCH};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw std::runtime_error(std::string("cannot start ") + VIRURAZ_BATCH);
    }

    pid_t pid() const { return pid_; }

    Finished wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        Finished f;
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        f.out    = slurp(out_path_);
        f.err    = slurp(err_path_);
        return f;
    }

private:
    static std::string slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path out_path_, err_path_;
    pid_t pid_ = -1;
};

} // namespace viruraz::test
