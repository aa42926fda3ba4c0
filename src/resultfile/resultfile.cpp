// Result file codec. Writing: header "nx,ny,t,re", then "u v p" per node, i = 1..ny outer,
// j = 1..nx inner, CR LF line ends, 17 significant digits (enough to give back every 64-bit
// value), replacing an existing file only when complete. Reading: values separated by any run
// of commas, blanks, tabs and line ends, read and checked in full into a scratch buffer before
// anything in the state changes.
#include "resultfile/resultfile.hpp"

#include "resultfile/replacing_file.hpp"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace viruraz {

namespace fs = std::filesystem;

namespace {

// ---- writing -------------------------------------------------------------------------------

// The first value that the file format cannot hold (decimal numbers only), or nothing.
std::optional<std::string> not_finite_value(const State& s) {
    if (!std::isfinite(s.t))
        return fmt::format("the time t is {}", s.t);
    if (!std::isfinite(s.re))
        return fmt::format("the Reynolds number is {}", s.re);
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            const double value[3] = {s.u(i, j), s.v(i, j), s.p(i, j)};
            for (int k = 0; k < 3; ++k)
                if (!std::isfinite(value[k]))
                    return fmt::format("{} of node (i = {}, j = {}) is {}", "uvp"[k], i, j,
                                       value[k]);
        }
    return std::nullopt;
}

// ---- reading -------------------------------------------------------------------------------

// The values of a text file one by one, with the line each stands on. Any run of commas,
// blanks, tabs, CR and LF separates two values; CR, LF and CR LF each end one line. The reader
// stops as soon as the input can no longer be a result file: at a value longer than any
// decimal number needs, or at a longer run of separators than any layout puts between two
// values, so that an endless input (a device, a pipe) is refused after a bounded read.
class ValueReader {
public:
    static constexpr std::size_t kLongest    = 1000; // characters of the longest value
    static constexpr std::size_t kLongestGap = 4096; // separators between two values

    enum class Got { value, end, too_long, gap };

    ValueReader(std::FILE* f, const volatile std::sig_atomic_t* cancel) : f_(f), cancel_(cancel) {
        // A UTF-8 byte-order mark, as some editors write at the start of a text file.
        static constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
        while (pos_ < 3 && peek() == kBom[pos_] && read_errno_ == 0)
            ++pos_;
        if (pos_ < 3)
            pos_ = 0; // no mark: the bytes read are the file's first
    }

    // The next value's text (what there is of it when too long, and then the reader stops).
    Got next(std::string& text) {
        text.clear();
        int c;
        std::size_t gap = 0;
        gap_line_       = line_;
        while ((c = peek()) != EOF && is_separator(c)) {
            if (++gap > kLongestGap)
                return Got::gap;
            take();
        }
        if (c == EOF)
            return Got::end;
        value_line_ = line_;
        while ((c = peek()) != EOF && !is_separator(c)) {
            if (text.size() == kLongest)
                return Got::too_long;
            text += char(c);
            take();
        }
        return Got::value;
    }

    int line() const { return value_line_; }   // line of the last value (1 before any)
    int gap_line() const { return gap_line_; } // line where the last run of separators began
    int read_errno() const { return read_errno_; }

private:
    static bool is_separator(int c) {
        return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    int peek() {
        if (pos_ == len_) {
            if (cancel_ != nullptr && *cancel_ != 0) {
                read_errno_ = EINTR;
                return EOF;
            }
            // Bytes of a byte-order mark being checked stay in front.
            const std::size_t n = std::fread(buf_ + len_, 1, sizeof buf_ - len_, f_);
            if (n == 0) {
                if (std::ferror(f_))
                    read_errno_ = errno != 0 ? errno : EIO;
                return EOF;
            }
            len_ += n;
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }

    void take() {
        const char c = buf_[pos_++];
        if (c == '\r' || (c == '\n' && !after_cr_))
            ++line_;
        after_cr_ = c == '\r';
        if (pos_ == len_)
            pos_ = len_ = 0;
    }

    std::FILE* f_;
    const volatile std::sig_atomic_t* cancel_;
    char buf_[1 << 16];
    std::size_t pos_ = 0, len_ = 0;
    int line_       = 1; // line of the next character
    int value_line_ = 1;
    int gap_line_   = 1;
    bool after_cr_  = false;
    int read_errno_ = 0;
};

// A value's text as a message shows it: at most 40 bytes, every byte that is not printable
// ASCII escaped as \xNN, so a damaged file's bytes are seen as they are on any terminal.
std::string shown(std::string_view text, bool too_long) {
    std::string out;
    for (const char c : text.substr(0, 40)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7f || b == '\\')
            out += fmt::format("\\x{:02x}", b);
        else
            out += c;
    }
    if (text.size() > 40 || too_long)
        out += "...";
    return "\"" + out + "\"";
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::optional<std::string> write_result(const State& s, const fs::path& path) {
    if (const auto bad = not_finite_value(s))
        return fmt::format("{}: not written: {}; only finite numbers can be saved", path.string(),
                           *bad);
    auto made = ReplacingFile::create(path);
    if (!made)
        return made.error();
    ReplacingFile& out = *made;

    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), "{},{},{:.17g},{:.17g}\r\n", s.nx, s.ny, s.t, s.re);
    // One line per node, i = 1..ny (outer), j = 1..nx (inner); handed over ring by ring.
    for (int i = 1; i <= s.ny; ++i) {
        for (int j = 1; j <= s.nx; ++j)
            fmt::format_to(std::back_inserter(text), "{:.17g} {:.17g} {:.17g}\r\n", s.u(i, j),
                           s.v(i, j), s.p(i, j));
        out.write({text.data(), text.size()});
        text.clear();
    }
    return out.commit();
}

Result<double> read_result(State& s, const fs::path& path, const volatile std::sig_atomic_t* cancel,
                           PipeWriter writer) {
    const std::string name = path.string();
    const auto at_line     = [&](int line, const std::string& what) {
        return failure(fmt::format("{}: line {}: {}", name, line, what));
    };

    // Opened without waiting, a pipe with no writer reads as empty at once; the reads that
    // follow wait for data as usual.
    const bool wait = writer == PipeWriter::wait;
    const int fd    = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
    if (fd < 0)
        return failure(fmt::format("{}: cannot open: {}", name, std::strerror(errno)));
    struct stat st {};
    const bool pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    if (!wait)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::unique_ptr<std::FILE, FileCloser> f(::fdopen(fd, "rb"));
    if (!f) {
        const int e = errno;
        ::close(fd);
        return failure(fmt::format("{}: cannot open: {}", name, std::strerror(e)));
    }
    ValueReader in(f.get(), cancel);
    using Got              = ValueReader::Got;
    const auto read_failed = [&] {
        return failure(fmt::format("{}: cannot read: {}", name, std::strerror(in.read_errno())));
    };
    // Why the input stopped being a result file at a value too long or a gap too wide.
    const auto no_result_file = [&](Got got, const std::string& text, const std::string& what) {
        if (got == Got::gap)
            return at_line(in.gap_line(),
                           fmt::format("more than {} separators in a row where {} should be; "
                                       "this is no result file",
                                       ValueReader::kLongestGap, what));
        return at_line(in.line(), fmt::format("{} is longer than any number ({} characters or "
                                              "more): {}",
                                              what, ValueReader::kLongest, shown(text, true)));
    };
    std::string text;

    // Header: nx, ny, t, re.
    static constexpr const char* kHeaderName[4] = {"nx", "ny", "t", "re"};
    double head[4]                              = {};
    for (int k = 0; k < 4; ++k) {
        const Got got = in.next(text);
        if (got == Got::end) {
            if (in.read_errno() != 0)
                return read_failed();
            if (k == 0 && pipe && !wait)
                return failure(fmt::format("{}: nothing writes into this pipe; start the program "
                                           "that writes the field into it, then open it",
                                           name));
            return at_line(in.line(), k == 0 ? "the file holds no values; a result file begins "
                                               "with the header nx,ny,t,re"
                                             : "the file ends inside the header nx,ny,t,re");
        }
        if (got != Got::value)
            return no_result_file(got, text, fmt::format("{} in the header", kHeaderName[k]));
        const Result<double> value = decimal_number(text);
        if (!value)
            return at_line(in.line(), fmt::format("{} in the header {}: {}", kHeaderName[k],
                                                  value.error(), shown(text, false)));
        head[k] = *value;
        if (k <= 1) {
            const int lo = k == 0 ? kNxMin : kNyMin, hi = k == 0 ? kNxMax : kNyMax;
            if (head[k] != std::floor(head[k]) || head[k] < lo || head[k] > hi)
                return at_line(in.line(), not_a_count(kHeaderName[k], lo, hi, shown(text, false)));
        }
        if (k == 1 && (int(head[0]) != s.nx || int(head[1]) != s.ny))
            return at_line(in.line(),
                           fmt::format("the field is for a grid of nx = {}, ny = {}, but the "
                                       "running grid has nx = {}, ny = {}; a field can only be "
                                       "read into a grid of its own counts",
                                       int(head[0]), int(head[1]), s.nx, s.ny));
        if (k == 3 && !(head[3] > 0))
            return at_line(in.line(), fmt::format("the Reynolds number re must be greater than "
                                                  "0 (it is {})",
                                                  shown(text, false)));
        if (k == 3 && head[3] < kSmallestRate)
            return at_line(in.line(), fmt::format("the Reynolds number {} (it is {})",
                                                  too_small("re"), shown(text, false)));
    }
    const int nx = int(head[0]), ny = int(head[1]);
    const std::size_t nodes = std::size_t(nx) * std::size_t(ny);

    // Nodes: u, v, p, i = 1..ny (outer), j = 1..nx (inner), into the scratch buffer.
    std::vector<double> field(3 * nodes);
    for (std::size_t n = 0; n < field.size(); ++n) {
        const std::size_t node = n / 3;
        const int i = int(node / std::size_t(nx)) + 1, j = int(node % std::size_t(nx)) + 1;
        const Got got = in.next(text);
        if (got == Got::end) {
            if (in.read_errno() != 0)
                return read_failed();
            return at_line(in.line(),
                           fmt::format("the file ends after {} of its {} nodes (each node "
                                       "holds u v p; the next one is i = {}, j = {})",
                                       node, nodes, i, j));
        }
        if (got != Got::value)
            return no_result_file(got, text,
                                  fmt::format("{} of node (i = {}, j = {})", "uvp"[n % 3], i, j));
        const Result<double> value = decimal_number(text);
        if (!value)
            return at_line(in.line(),
                           fmt::format("{} of node (i = {}, j = {}) {}: {}", "uvp"[n % 3], i, j,
                                       value.error(), shown(text, false)));
        field[n] = *value;
    }
    if (const Got got = in.next(text); got == Got::gap)
        return no_result_file(got, text, "the end of the file");
    else if (got != Got::end)
        return at_line(in.line(), fmt::format("text after the last node (i = {}, j = {}): {}", ny,
                                              nx, shown(text, got == Got::too_long)));
    if (in.read_errno() != 0)
        return read_failed();

    // Everything is valid: only now does the state change.
    std::size_t n = 0;
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j) {
            s.u(i, j) = field[n++];
            s.v(i, j) = field[n++];
            s.p(i, j) = field[n++];
        }
    s.re  = head[3];
    s.rei = 1 / s.re;
    return head[2];
}

} // namespace viruraz
