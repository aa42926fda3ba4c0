// Replace-on-completion writing: temporary file beside the target (on Linux one without a
// name, O_TMPFILE, so that a killed write leaves nothing), write, fsync, name it, close,
// rename. rename() within one folder is atomic, so a reader sees either the old file or the
// whole new one, and a failure at any point leaves the old one. A new target needs no rename:
// the unnamed file is linked as the target itself.
#include "resultfile/replacing_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace viruraz {

namespace fs = std::filesystem;

namespace {

// Room left for the temporary name's prefix and suffix within the usual 255-byte name limit.
constexpr std::size_t kNameKept = 200;

constexpr std::size_t kSuffixLength = 8;

std::string random_suffix(std::mt19937& gen) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, int(sizeof kChars) - 2);
    std::string suffix;
    for (std::size_t k = 0; k < kSuffixLength; ++k)
        suffix += kChars[pick(gen)];
    return suffix;
}

// The name of a temporary file of the target named `name`, as the writing makes them.
std::string temporary_name(const std::string& name, std::mt19937& gen) {
    return fmt::format(".{}.tmp-{}", name.substr(0, kNameKept), random_suffix(gen));
}

// Whether entry is a name temporary_name gives a file of target.
bool temporary_of(const std::string& entry, const std::string& target) {
    const std::string head = fmt::format(".{}.tmp-", target.substr(0, kNameKept));
    return entry.size() == head.size() + kSuffixLength && entry.starts_with(head)
           && entry.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", head.size())
                  == std::string::npos;
}

// The file a name stands for: symbolic links followed to the end, even when the last one
// names no file yet (which is then the file to create). Nothing when the links go round.
std::optional<fs::path> followed(fs::path path) {
    std::error_code ec;
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        const fs::path to = fs::read_symlink(path, ec);
        if (ec)
            return path;
        path = to.is_absolute() ? to : (path.parent_path() / to).lexically_normal();
    }
    return std::nullopt;
}

// Whether the system can keep a file without a name until it is complete (Linux's
// O_TMPFILE, named through /proc/self/fd when done).
bool unnamed_files_usable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

} // namespace

std::optional<std::string> ReplacingFile::unusable_target(const fs::path& target, Links links) {
    if (target.empty())
        return "no file name given";
    const std::string shown = target.string();
    const auto path = links == Links::followed ? followed(target) : std::optional<fs::path>(target);
    if (!path)
        return fmt::format("{}: symbolic links go round in a circle", shown);
    std::error_code ec;
    // A link that is replaced is no concern of the file's, whatever it names.
    const auto st =
        links == Links::followed ? fs::status(*path, ec) : fs::symlink_status(*path, ec);
    if (!path->has_filename() || fs::is_directory(st))
        return fmt::format("{}: is a folder, not a file", shown);
    if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_symlink(st))
        return fmt::format("{}: is not a regular file (a device, a FIFO or a socket), and only "
                           "a regular file is replaced",
                           shown);
    const fs::path folder     = path->has_parent_path() ? path->parent_path() : fs::path(".");
    const long name_max       = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t longest = name_max > 0 ? std::size_t(name_max) : 255;
    if (path->filename().string().size() > longest)
        return fmt::format("{}: the file name is longer than the {} bytes the file system "
                           "allows",
                           shown, longest);
    return std::nullopt;
}

ReplacingFile::ReplacingFile(const fs::path& target, Links links)
    : shown_(target.string()), target_(target) {
    if (auto why = unusable_target(target, links)) {
        error_ = std::move(*why);
        done_  = true;
        return;
    }
    // Writing through a followed symbolic link replaces (or creates) the file it points to, not
    // the link; the rename replaces a link that is not followed.
    if (links == Links::followed)
        target_ = *followed(target);

    const fs::path folder  = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const std::string name = target_.filename().string();
    if (links == Links::followed)
        remove_leftovers(folder, [&](const std::string& n) { return n == name; });
    // Mode 0666 less the umask, as any newly created file gets.
    if (unnamed_files_usable()) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            unnamed_ = true;
    }
    std::mt19937 gen{std::random_device{}()};
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        temp_ = folder / temporary_name(name, gen);
        fd_   = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int errnum = errno;
        temp_.clear();
        fail(fmt::format("cannot create a file in the folder \"{}\"", folder.string()), errnum);
        done_ = true;
        return;
    }
    // A replaced file keeps its permissions (a replaced link has none of its own to give).
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && ::fchmod(fd_, st.st_mode & 07777) != 0)
        fail("cannot give the new file the permissions of the old one", errno);
}

Result<ReplacingFile> ReplacingFile::create(const fs::path& target, Links links) {
    ReplacingFile file(target, links);
    if (!file.ok())
        return failure(file.error_);
    return Result<ReplacingFile>(std::move(file));
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : shown_(std::move(other.shown_)), target_(std::move(other.target_)),
      temp_(std::move(other.temp_)), fd_(other.fd_), buffer_(std::move(other.buffer_)),
      written_(other.written_), error_(std::move(other.error_)), done_(other.done_),
      unnamed_(other.unnamed_), linked_(other.linked_) {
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

Result<std::string> ReplacingFile::text_so_far() {
    if (!done_ && ok())
        flush_buffer();
    if (done_ || !ok())
        return failure(error_.empty() ? shown_ + ": already finished" : error_);
    std::string text(std::size_t(written_), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd_, text.data() + got, text.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure(fmt::format("{}: cannot read back what was written: {}", shown_,
                                       n < 0 ? std::strerror(errno) : "it ends early"));
        got += std::size_t(n);
    }
    return text;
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
        written_ += n;
    }
    buffer_.clear();
}

std::optional<std::string> ReplacingFile::commit() {
    if (done_)
        return ok() ? std::optional<std::string>(shown_ + ": written or dropped already") : error_;
    flush_buffer();
    if (ok() && ::fsync(fd_) != 0)
        fail("cannot write", errno);
    if (ok() && unnamed_)
        name_unnamed_file();
    if (::close(fd_) != 0)
        fail("cannot write", errno);
    fd_ = -1;
    if (ok() && !linked_ && ::rename(temp_.c_str(), target_.c_str()) != 0)
        fail("cannot replace the file", errno);
    if (!ok()) {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        done_ = true;
        return error_;
    }
    done_ = true;
    return std::nullopt;
}

// The complete unnamed file becomes the target at once when there is none (linkat never
// replaces a name); otherwise it gets a temporary name beside the target, which the rename
// then moves over it. Only between these two calls does a name exist that a kill could leave,
// and the next write of the target removes it (remove_leftovers).
void ReplacingFile::name_unnamed_file() {
    const fs::path folder  = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const std::string name = target_.filename().string();
    const std::string self = fmt::format("/proc/self/fd/{}", fd_);
    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0 && errno == ENOENT
        && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        linked_ = true;
        return;
    }
    std::mt19937 gen{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = folder / temporary_name(name, gen);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST)
            break;
    }
    const int errnum = errno;
    temp_.clear();
    fail("cannot give the new file its name", errnum);
}

void ReplacingFile::remove_leftovers(const fs::path& folder,
                                     const std::function<bool(const std::string& name)>& target) {
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string entry_name = entry.path().filename().string();
        // ".<name>.tmp-xxxxxxxx": the target's name lies between the dot and the suffix.
        const std::size_t tail = std::string(".tmp-").size() + kSuffixLength;
        if (entry_name.size() <= 1 + tail || entry_name[0] != '.')
            continue;
        const std::string name = entry_name.substr(1, entry_name.size() - 1 - tail);
        // A name cut to kNameKept bytes could stand for many targets: it is left alone.
        if (name.size() >= kNameKept || !temporary_of(entry_name, name) || !target(name))
            continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1
            && st.st_uid == ::geteuid())
            ::unlink(entry.path().c_str());
    }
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
