// Result file codec. Writing: header "nx,ny,t,re", then "u v p" per node, i = 1..ny outer,
// j = 1..nx inner, CR LF line ends, 17 significant digits (enough to give back every 64-bit
// value), replacing an existing file only when complete. Reading: values separated by any run
// of commas, blanks, tabs and line ends, read and checked in full into a scratch buffer before
// anything in the state changes.
#include "resultfile/resultfile.hpp"

#include "resultfile/replacing_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <memory>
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
// blanks, tabs, CR and LF separates two values; CR, LF and CR LF each end one line.
class ValueReader {
public:
    explicit ValueReader(std::FILE* f) : f_(f) {}

    // The next value's text; false at the end of the file or on a read error (read_errno()).
    bool next(std::string& text) {
        text.clear();
        too_long_ = false;
        int c;
        while ((c = peek()) != EOF && is_separator(c))
            take();
        if (c == EOF)
            return false;
        value_line_ = line_;
        while ((c = peek()) != EOF && !is_separator(c)) {
            if (text.size() < kLongest)
                text += char(c);
            else
                too_long_ = true;
            take();
        }
        return true;
    }

    int line() const { return value_line_; } // line of the last value (1 before any)
    bool too_long() const { return too_long_; }
    int read_errno() const { return read_errno_; }

private:
    static constexpr std::size_t kLongest = 1000; // longer text is no number we would write

    static bool is_separator(int c) {
        return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    int peek() {
        if (pos_ == len_) {
            len_ = std::fread(buf_, 1, sizeof buf_, f_);
            pos_ = 0;
            if (len_ == 0) {
                if (std::ferror(f_))
                    read_errno_ = errno != 0 ? errno : EIO;
                return EOF;
            }
        }
        return static_cast<unsigned char>(buf_[pos_]);
    }

    void take() {
        const char c = buf_[pos_++];
        if (c == '\r' || (c == '\n' && !after_cr_))
            ++line_;
        after_cr_ = c == '\r';
    }

    std::FILE* f_;
    char buf_[1 << 16];
    std::size_t pos_ = 0, len_ = 0;
    int line_       = 1; // line of the next character
    int value_line_ = 1;
    bool after_cr_  = false;
    bool too_long_  = false;
    int read_errno_ = 0;
};

// A value's text as a message shows it: at most 40 characters, control characters as '?'.
std::string shown(std::string_view text, bool too_long) {
    std::string out;
    for (const char c : text.substr(0, 40))
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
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

Result<double> read_result(State& s, const fs::path& path) {
    const std::string name = path.string();
    const auto at_line     = [&](int line, const std::string& what) {
        return failure(fmt::format("{}: line {}: {}", name, line, what));
    };

    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "rb"));
    if (!f)
        return failure(fmt::format("{}: cannot open: {}", name, std::strerror(errno)));
    ValueReader in(f.get());
    const auto read_failed = [&] {
        return failure(fmt::format("{}: cannot read: {}", name, std::strerror(in.read_errno())));
    };
    std::string text;

    // Header: nx, ny, t, re.
    static constexpr const char* kHeaderName[4] = {"nx", "ny", "t", "re"};
    double head[4]                              = {};
    for (int k = 0; k < 4; ++k) {
        if (!in.next(text)) {
            if (in.read_errno() != 0)
                return read_failed();
            return at_line(in.line(), k == 0 ? "the file holds no values; a result file begins "
                                               "with the header nx,ny,t,re"
                                             : "the file ends inside the header nx,ny,t,re");
        }
        const Result<double> value = decimal_number(text);
        if (!value)
            return at_line(in.line(), fmt::format("{} in the header {}: {}", kHeaderName[k],
                                                  value.error(), shown(text, in.too_long())));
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
    }
    const int nx = int(head[0]), ny = int(head[1]);
    const std::size_t nodes = std::size_t(nx) * std::size_t(ny);

    // Nodes: u, v, p, i = 1..ny (outer), j = 1..nx (inner), into the scratch buffer.
    std::vector<double> field(3 * nodes);
    for (std::size_t n = 0; n < field.size(); ++n) {
        const std::size_t node = n / 3;
        const int i = int(node / std::size_t(nx)) + 1, j = int(node % std::size_t(nx)) + 1;
        if (!in.next(text)) {
            if (in.read_errno() != 0)
                return read_failed();
            return at_line(in.line(),
                           fmt::format("the file ends after {} of its {} nodes (each node "
                                       "holds u v p; the next one is i = {}, j = {})",
                                       node, nodes, i, j));
        }
        const Result<double> value = decimal_number(text);
        if (!value)
            return at_line(in.line(),
                           fmt::format("{} of node (i = {}, j = {}) {}: {}", "uvp"[n % 3], i, j,
                                       value.error(), shown(text, in.too_long())));
        field[n] = *value;
    }
    if (in.next(text))
        return at_line(in.line(), fmt::format("text after the last node (i = {}, j = {}): {}", ny,
                                              nx, shown(text, in.too_long())));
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
