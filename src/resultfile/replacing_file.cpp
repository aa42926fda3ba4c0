// Replace-on-completion writing: temporary file beside the target, write, fsync, close,
// rename. rename() within one folder is atomic, so a reader sees either the old file or the
// whole new one, and a failure at any point leaves the old one.
#include "resultfile/replacing_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace viruraz {

namespace fs = std::filesystem;

namespace {

// Room left for the temporary name's prefix and suffix within the usual 255-byte name limit.
constexpr std::size_t kNameKept = 200;

std::string random_suffix(std::mt19937& gen) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
    std::string suffix;
    for (int k = 0; k < 8; ++k)
        suffix += kChars[pick(gen)];
    return suffix;
}

} // namespace

ReplacingFile::ReplacingFile(const fs::path& target) : shown_(target.string()), target_(target) {
    if (target.empty()) {
        error_ = "no file name given";
        done_  = true;
        return;
    }
    std::error_code ec;
    // Writing through a symbolic link replaces the file it points to, not the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target_ = resolved;
    }
    if (!target_.has_filename() || fs::is_directory(target_, ec)) {
        error_ = fmt::format("{}: is a folder, not a file", shown_);
        done_  = true;
        return;
    }

    const fs::path folder  = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const std::string name = target_.filename().string().substr(0, kNameKept);
    std::mt19937 gen{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = folder / ("." + name + ".tmp-" + random_suffix(gen));
        // Mode 0666 less the umask, as any newly created file gets.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int errnum = errno;
        temp_.clear();
        fail(fmt::format("cannot create a file in the folder \"{}\"", folder.string()), errnum);
        done_ = true;
        return;
    }
    // A replaced file keeps its permissions.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && ::fchmod(fd_, st.st_mode & 07777) != 0)
        fail("cannot give the new file the permissions of the old one", errno);
}

Result<ReplacingFile> ReplacingFile::create(const fs::path& target) {
    ReplacingFile file(target);
    if (!file.ok())
        return failure(file.error_);
    return Result<ReplacingFile>(std::move(file));
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : shown_(std::move(other.shown_)), target_(std::move(other.target_)),
      temp_(std::move(other.temp_)), fd_(other.fd_), buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)), done_(other.done_) {
    // The moved-from file owns nothing: its destructor leaves the temporary file alone.
    other.fd_   = -1;
    other.done_ = true;
    other.temp_.clear();
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::fail(std::string_view what, int errnum) {
    if (error_.empty())
        error_ = fmt::format("{}: {}: {}", shown_, what, std::strerror(errnum));
}

void ReplacingFile::write(std::string_view text) {
    if (done_ || !ok())
        return;
    buffer_.append(text);
    if (buffer_.size() >= (std::size_t(1) << 16))
        flush_buffer();
}

void ReplacingFile::flush_buffer() {
    const char* p    = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && ok()) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno != EINTR)
                fail("cannot write", errno);
            continue;
        }
        p += n;
        left -= std::size_t(n);
    }
    buffer_.clear();
}

std::optional<std::string> ReplacingFile::commit() {
    if (done_)
        return ok() ? std::optional<std::string>(shown_ + ": written or dropped already") : error_;
    flush_buffer();
    if (ok() && ::fsync(fd_) != 0)
        fail("cannot write", errno);
    if (::close(fd_) != 0)
        fail("cannot write", errno);
    fd_ = -1;
    if (ok() && ::rename(temp_.c_str(), target_.c_str()) != 0)
        fail("cannot replace the file", errno);
    if (!ok()) {
        ::unlink(temp_.c_str());
        done_ = true;
        return error_;
    }
    done_ = true;
    return std::nullopt;
}

void ReplacingFile::discard() {
    if (done_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    buffer_.clear();
    done_ = true;
}

} // namespace viruraz
