// Another program run as a separate process: started with its arguments in a given folder and
// environment, its stdout and stderr caught in files of a scratch folder of its own, waited for
// with a time limit, and ended by SIGKILL if it overruns.
#pragma once

#include "common/scratch.hpp"
#include "common/text.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace viruraz::testing {

struct Finished {
    int status   = -1;    // exit status, or 128 + the signal that ended the process
    int signal   = 0;     // the signal that ended the process; 0 when it exited
    bool overran = false; // still running at the time limit, and killed
    std::string out, err; // what it wrote to stdout and stderr
};

// Changes to the environment the process inherits: names taken out, and names given values.
struct Environment {
    std::vector<std::string> unset;
    std::map<std::string, std::string> set;
};

class Process {
public:
    // Starts program with args in folder cwd (the test's own folder when empty).
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& cwd = {}, const Environment& env = {})
        : out_path_(io_ / "stdout.txt"), err_path_(io_ / "stderr.txt") {
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name  = entry.substr(0, entry.find('='));
            bool dropped            = env.set.count(name) > 0;
            for (const auto& u : env.unset)
                dropped = dropped || u == name;
            if (!dropped)
                env_text.push_back(entry);
        }
        for (const auto& [name, value] : env.set)
            env_text.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!cwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
    }
    Process(const Process&)            = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }

    pid_t pid() const { return pid_; }

    // Waits for the process to end, killing it once the time limit has passed.
    Finished wait(std::chrono::seconds limit = std::chrono::seconds(600)) {
        Finished f;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status          = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                break;
            if (done < 0 && errno != EINTR)
                throw std::runtime_error("cannot wait for the process");
            if (std::chrono::steady_clock::now() >= deadline) {
                f.overran = true;
                ::kill(pid_, SIGKILL);
                status = reap();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        if (WIFSIGNALED(status))
            f.signal = WTERMSIG(status);
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + f.signal;
        f.out    = read_bytes(out_path_);
        f.err    = read_bytes(err_path_);
        return f;
    }

private:
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    ScratchDir io_; // the caught stdout and stderr
    std::filesystem::path out_path_, err_path_;
    pid_t pid_ = -1;
};

// Runs program with args in folder cwd to its end (or the time limit).
inline Finished run_program(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd = {}, const Environment& env = {},
                            std::chrono::seconds limit = std::chrono::seconds(600)) {
    return Process(program, args, cwd, env).wait(limit);
}

} // namespace viruraz::testing
