// Reading a result file: any mix of commas, blanks, tabs and CR, LF or CR LF line ends
// separates values; every kind of bad file is refused with the file's name, the line and the
// fault, and leaves the whole state as it was.
#include "common/scratch.hpp"
#include "common/state_at_rest.hpp"
#include "common/text.hpp"
#include "resultfile/resultfile.hpp"

#include <array>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>

// GCC 12 warns wrongly of overlapping copies in std::string assignments inlined into the
// lambdas below (its bug 105651).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace viruraz {
namespace {

using testing::ScratchDir;
using testing::state_at_rest;
using testing::write_bytes;

// FileText builds files for this grid and every state the tests read into is made with it, so a
// header naming other counts is refused as belonging to another grid.
constexpr int kNx = 4, kNy = 4; // the running grid of these cases

// A valid 4 × 4 file as its values, for a case to alter before it is put together.
struct FileText {
    // The header in order: nx, ny, t and re; the tests expect read_result to return t (0.5) and to
    // store re (100).
    std::array<std::string, 4> header{"4", "4", "0.5", "100"};
    // Node (i, j) holds u = "i.j", v = "-j.i" and p = "(10i+j)e-3"; for (2, 3) these are "2.3",
    // "-3.2" and "23e-3".
    std::vector<std::array<std::string, 3>> nodes; // i = 1..ny outer, j = 1..nx inner
    std::string value_sep  = " ";                  // between u, v, p
    std::string header_sep = ",";
    std::string eol        = "\r\n";
    std::string tail;     // after the last line
    // When false, str() cuts the final eol off the last node line before tail is added.
    bool last_eol = true; // the last node line ends in eol

    // Pushes the sixteen nodes with i outer and j inner, the order value() indexes and the order
    // the file lists them.
    FileText() {
        for (int i = 1; i <= kNy; ++i)
            for (int j = 1; j <= kNx; ++j)
                nodes.push_back({fmt::format("{}.{}", i, j), fmt::format("-{}.{}", j, i),
                                 fmt::format("{}e-3", 10 * i + j)});
    }
    // k is 0 for u, 1 for v, 2 for p; the reference lets a case replace one value in place, e.g.
    // value(1, 4, 0) is nodes[3][0].
    std::string& value(int i, int j, int k) { return nodes[(i - 1) * kNx + (j - 1)][k]; }
    // Joins the four header values with header_sep, then writes each node as u, v, p joined by
    // value_sep, each line closed by eol.
    std::string str() const {
        std::string text = header[0];
        for (int k = 1; k < 4; ++k)
            text += header_sep + header[k];
        text += eol;
        for (const auto& node : nodes)
            text += node[0] + value_sep + node[1] + value_sep + node[2] + eol;
        if (!last_eol)
            text.resize(text.size() - eol.size());
        return text + tail;
    }
};

// The field the unaltered FileText holds.
void expect_reference_field(const State& s) {
    // From the texts FileText writes: for i = 2, j = 3, u is 23 / 10 = 2.3, v is -32 / 10 = -3.2
    // and p is 23 / 1000 = 0.023.
    for (int i = 1; i <= kNy; ++i)
        for (int j = 1; j <= kNx; ++j) {
            // A correctly rounded quotient is the double nearest the decimal text.
            EXPECT_EQ(s.u(i, j), (10 * i + j) / 10.0);
            EXPECT_EQ(s.v(i, j), -(10 * j + i) / 10.0);
            EXPECT_EQ(s.p(i, j), (10 * i + j) / 1000.0);
        }
}

// One layout of the same field: alter rewrites separators, line ends or number spellings of a
// default FileText.
struct LayoutCase {
    const char* name;
    std::function<void(FileText&)> alter;
};

// Every alteration keeps the values: in "signs and exponents" nx "+4" and ny "4.0" still give 4,
// "5E-1" is t = 0.5, "1e2" is re = 100 and "0.023E0" equals the "23e-3" it replaces, so every case
// must read to the reference field.
const LayoutCase kLayouts[] = {
    {"as written", [](FileText&) {}},
    {"LF only", [](FileText& f) { f.eol = "\n"; }},
    {"CR only", [](FileText& f) { f.eol = "\r"; }},
    {"commas everywhere", [](FileText& f) { f.value_sep = ","; }},
    {"tabs",
     [](FileText& f) {
         f.value_sep  = "\t";
         f.header_sep = "\t";
     }},
    {"runs of separators",
     [](FileText& f) {
         f.value_sep  = " ,\t ";
         f.header_sep = ", ";
     }},
    {"blank lines and trailing blanks",
     [](FileText& f) {
         // Blanks before every CR LF, and an empty line after each line.
         f.eol  = "  \r\n\r\n";
         f.tail = "\n \t\n";
     }},
    {"no line end at the end", [](FileText& f) { f.last_eol = false; }},
    {"all on one line", [](FileText& f) { f.eol = " "; }},
    {"byte-order mark", [](FileText& f) { f.header[0] = "\xef\xbb\xbf" + f.header[0]; }},
    {"signs and exponents",
     [](FileText& f) {
         f.header         = {"+4", "4.0", "5E-1", "1e2"};
         f.value(1, 1, 0) = "+1.1";
         f.value(2, 3, 2) = "0.023E0";
     }},
};

// All cases write to the same file name in one scratch folder, each overwriting the last.
TEST(ResultFileReading, AnySeparatorsBetweenValues) {
    ScratchDir dir;
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.name);
        FileText f;
        c.alter(f);
        write_bytes(dir / "field.txt", f.str());
        // A fresh state at rest per case, so a value left from an earlier case cannot make a later
        // one pass.
        auto s          = state_at_rest(kNx, kNy);
        const auto read = read_result(*s, dir / "field.txt");
        // An ASSERT failure ends the whole test, so a case that is refused stops the cases after
        // it.
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(*read, 0.5);
        EXPECT_EQ(s->re, 100);
        expect_reference_field(*s);
    }
}

// One refused file: how to build it and what the error must name.
struct BadCase {
    const char* name;
    std::function<std::string()> text; // the file's bytes
    int line;                          // the line the message names
    const char* says;                  // what the message must say
};

// The bytes of a default FileText after alter; used by cases that spoil one detail of a valid
// file.
std::string altered(const std::function<void(FileText&)>& alter) {
    FileText f;
    alter(f);
    return f.str();
}

const BadCase kBadFiles[] = {
    {"empty", [] { return std::string(); }, 1, "holds no values"},
    {"blank lines only", [] { return std::string("\r\n  \r\n\t\r\n"); }, 1, "holds no values"},
    {"header cut short", [] { return std::string("4,4,0.5\r\n"); }, 1, "ends inside the header"},
    {"header only", [] { return std::string("4,4,0.5,100\r\n"); }, 1,
     "ends after 0 of its 16 nodes"},
    {"last value missing", [] { return altered([](FileText& f) { f.nodes.back()[2] = ""; }); }, 17,
     "ends after 15 of its 16 nodes"},
    {"last node missing", [] { return altered([](FileText& f) { f.nodes.pop_back(); }); }, 16,
     "ends after 15 of its 16 nodes"},
    {"text after the last node", [] { return altered([](FileText& f) { f.tail = "end\r\n"; }); },
     18, "text after the last node"},
    {"one node too many", [] { return altered([](FileText& f) { f.tail = "0 0 0\r\n"; }); }, 18,
     "text after the last node"},
    {"decimal comma", [] { return altered([](FileText& f) { f.value(2, 2, 2) = "0,5"; }); }, 17,
     "text after the last node"},
    {"word", [] { return altered([](FileText& f) { f.value(1, 4, 0) = "abc"; }); }, 5,
     "u of node (i = 1, j = 4) is not a number: \"abc\""},
    {"word, LF only",
     [] {
         return altered([](FileText& f) {
             f.eol            = "\n";
             f.value(1, 4, 0) = "abc";
         });
     },
     5, "u of node (i = 1, j = 4) is not a number"},
    {"word, CR only",
     [] {
         // And with CR alone, which also counts as a line end.
         return altered([](FileText& f) {
             f.eol            = "\r";
             f.value(1, 4, 0) = "abc";
         });
     },
     5, "u of node (i = 1, j = 4) is not a number"},
    {"trailing letters", [] { return altered([](FileText& f) { f.value(3, 2, 1) = "1.5x"; }); }, 11,
     "v of node (i = 3, j = 2) is not a number: \"1.5x\""},
    {"hexadecimal", [] { return altered([](FileText& f) { f.value(4, 4, 2) = "0x1p3"; }); }, 17,
     "p of node (i = 4, j = 4) is not a number"},
    {"nan", [] { return altered([](FileText& f) { f.value(2, 1, 2) = "nan"; }); }, 6,
     "p of node (i = 2, j = 1) is not a finite number"},
    {"infinity", [] { return altered([](FileText& f) { f.value(2, 1, 0) = "-inf"; }); }, 6,
     "is not a finite number"},
    {"too large", [] { return altered([](FileText& f) { f.value(2, 1, 1) = "1e999"; }); }, 6,
     "beyond the range of 64-bit numbers"},
    {"control bytes", [] { return std::string("\x01\x02,4,0,100", 10); }, 1,
     "nx in the header is not a number: \"\\x01\\x02\""},
    {"bytes beyond ASCII",
     [] { return altered([](FileText& f) { f.value(1, 1, 0) = "$\xef\xbf\xbd\x80\\0"; }); }, 2,
     "u of node (i = 1, j = 1) is not a number: \"$\\xef\\xbf\\xbd\\x80\\x5c0\""},
    {"endless zero bytes", [] { return std::string(300000, '\0'); }, 1,
     "nx in the header is longer than any number (1000 characters or more): "
     "\"\\x00\\x00"},
    {"value longer than any number",
     [] { return altered([](FileText& f) { f.value(2, 1, 1) = "0." + std::string(1200, '0'); }); },
     6, "v of node (i = 2, j = 1) is longer than any number"},
    {"endless blanks after the header", [] { return "4,4,0,100\r\n" + std::string(300000, ' '); },
     1, "more than 4096 separators in a row where u of node (i = 1, j = 1) should be"},
    {"endless line ends after the last node",
     [] { return altered([](FileText& f) { f.tail = std::string(300000, '\n'); }); }, 17,
     "more than 4096 separators in a row where the end of the file should be"},
    {"re too small for its reciprocal",
     [] { return altered([](FileText& f) { f.header[3] = "1e-310"; }); }, 1,
     "the Reynolds number re must be a finite number from 1e-300 up (it is \"1e-310\")"},
    {"nx too small", [] { return altered([](FileText& f) { f.header[0] = "3"; }); }, 1,
     "nx must be a whole number from 4 to 299 (it is \"3\")"},
    {"nx too large", [] { return altered([](FileText& f) { f.header[0] = "300"; }); }, 1,
     "nx must be a whole number from 4 to 299"},
    {"nx not whole", [] { return altered([](FileText& f) { f.header[0] = "4.5"; }); }, 1,
     "nx must be a whole number from 4 to 299 (it is \"4.5\")"},
    {"ny too small", [] { return altered([](FileText& f) { f.header[1] = "0"; }); }, 1,
     "ny must be a whole number from 4 to 500"},
    {"ny too large", [] { return altered([](FileText& f) { f.header[1] = "501"; }); }, 1,
     "ny must be a whole number from 4 to 500"},
    {"counts of another grid",
     [] {
         // nx = 5 plus four more nodes gives 20 nodes, a complete file for a 5 × 4 grid, so the
         // only fault left is that it is not the running 4 × 4 grid.
         return altered([](FileText& f) {
             f.header[0] = "5";
             for (int k = 0; k < kNy; ++k)
                 f.nodes.push_back({"0", "0", "0"});
         });
     },
     1, "for a grid of nx = 5, ny = 4, but the running grid has nx = 4, ny = 4"},
    {"counts swapped", [] { return std::string("4,6,0,100\r\n") + std::string(24, '\n'); }, 1,
     "for a grid of nx = 4, ny = 6"},
    {"re zero", [] { return altered([](FileText& f) { f.header[3] = "0"; }); }, 1,
     "re must be greater than 0 (it is \"0\")"},
    {"re negative", [] { return altered([](FileText& f) { f.header[3] = "-100"; }); }, 1,
     "re must be greater than 0"},
    {"re not finite", [] { return altered([](FileText& f) { f.header[3] = "inf"; }); }, 1,
     "re in the header is not a finite number"},
    {"t not a number", [] { return altered([](FileText& f) { f.header[2] = "t"; }); }, 1,
     "t in the header is not a number"},
};

// The state of a run under way, and a byte-for-byte copy of it.
struct RunningState {
    // The state a refused read is given; its values differ from those of state_at_rest, so any
    // write by the reader would change its bytes.
    std::unique_ptr<State> s = state_at_rest(kNx, kNy);
    std::unique_ptr<State> copy;
    RunningState() {
        // Fills u and v, and below p and uo, over index ranges reaching past nodes 1..4, so
        // unchanged() would also catch writes outside the nodes.
        for (int i = -1; i <= 6; ++i)
            for (int j = -1; j <= 7; ++j) {
                s->u(i, j) = 1 + 0.1 * i + 0.01 * j;
                s->v(i, j) = -0.5 * j;
            }
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 7; ++j) {
                s->p(i, j)  = i * j;
                s->uo(i, j) = 0.25;
            }
        // The clock and step counter are set as well, as a refused read must leave them too.
        s->t  = 0.75;
        s->nt = 75;
        // memcpy takes every byte of the State, padding included, so that unchanged() can compare
        // with memcmp.
        copy  = std::make_unique<State>();
        std::memcpy(static_cast<void*>(copy.get()), s.get(), sizeof(State));
    }
    // True only when all sizeof(State) bytes equal the copy taken in the constructor.
    bool unchanged() const {
        return std::memcmp(static_cast<const void*>(s.get()), copy.get(), sizeof(State)) == 0;
    }
};

// 1e-330 lies below the smallest denormal double (about 4.9e-324) and must read as 0, whereas
// -2e-320 is a denormal and must keep its value; neither may be refused as out of range.
TEST(ResultFileReading, NumberTooSmallForADoubleIsZero) {
    ScratchDir dir;
    FileText f;
    f.value(1, 1, 0) = "1e-330";
    f.value(1, 1, 1) = "-2e-320";
    write_bytes(dir / "field.txt", f.str());
    auto s          = state_at_rest(kNx, kNy);
    const auto read = read_result(*s, dir / "field.txt");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(s->u(1, 1), 0.0);
    EXPECT_EQ(s->v(1, 1), -2e-320);
}

// One RunningState serves every case, so each refused read is checked against the same copy and a
// change by any case also fails the cases after it.
TEST(ResultFileReading, BadFileNamesFileLineAndFaultAndChangesNothing) {
    ScratchDir dir;
    RunningState run;
    for (const auto& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        // The name holds a blank, and the message must show it as written.
        const auto path = dir / "bad field.txt";
        write_bytes(path, c.text());
        const auto read = read_result(*run.s, path);
        ASSERT_FALSE(read.ok());
        // The message must hold the path, then "line N: " with the line the case names.
        EXPECT_NE(read.error().find(fmt::format("{}: line {}: ", path.string(), c.line)),
                  std::string::npos)
            << read.error();
        EXPECT_NE(read.error().find(c.says), std::string::npos) << read.error();
        EXPECT_TRUE(run.unchanged());
    }
}

// Files that cannot be opened or read at all: the message must begin with the path and carry the
// system's own error text.
TEST(ResultFileReading, FileThatCannotBeReadNamesItAndChangesNothing) {
    ScratchDir dir;
    RunningState run;
    struct Case {
        const char* name;
        std::filesystem::path path;
        const char* says;
    };
    // The expected message here is "cannot read", not "cannot open": the folder is expected to
    // open and fail only at the read.
    std::filesystem::create_directory(dir / "folder");
    const Case cases[] = {
        {"missing", dir / "missing.txt", "cannot open: No such file or directory"},
        {"a folder", dir / "folder", "cannot read: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_result(*run.s, c.path);
        ASSERT_FALSE(read.ok());
        // rfind from position 0 matches only at the start, so this checks that the message begins
        // with the path.
        EXPECT_EQ(read.error().rfind(c.path.string() + ": ", 0), 0u) << read.error();
        EXPECT_NE(read.error().find(c.says), std::string::npos) << read.error();
        EXPECT_TRUE(run.unchanged());
    }
}

} // namespace
} // namespace viruraz
