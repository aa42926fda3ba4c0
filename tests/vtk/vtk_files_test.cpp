// The VTK writer read back byte by byte: the XML header's promises (extents, header type,
// offsets, sizes) against the appended block, every value against the state bit for bit, the
// closed seam, the wall polyline, the collection, and the files in a folder.
#include "analysis/forces.hpp"
#include "analysis/vorticity.hpp"
#include "common/flow_state.hpp"
#include "common/scratch.hpp"
#include "common/text.hpp"
#include "vtk/vtk_files.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace viruraz {
namespace {

using testing::grid_state;
using testing::lay_flow;
using testing::potential_flow;

// An XML attribute of the first element that holds `anchor`.
std::string attribute(const std::string& doc, const std::string& anchor, const std::string& name) {
    // The search is confined to the single start tag around `anchor`: it backs up to the '<'
    // before it and runs forward to the next '>'. A missing anchor or attribute returns a "<no …>"
    // marker instead of throwing, so the failing expectation shows what was absent.
    const std::size_t at = doc.find(anchor);
    if (at == std::string::npos)
        return "<no " + anchor + ">";
    const std::size_t start = doc.rfind('<', at);
    const std::size_t end   = doc.find('>', at);
    const std::string tag   = doc.substr(start, end - start);
    const std::smatch m     = [&] {
        std::smatch found;
        // The leading space in the pattern stops "type" from matching inside "header_type".
        std::regex_search(tag, found, std::regex(" " + name + "=\"([^\"]*)\""));
        return found;
    }();
    return m.empty() ? "<no " + name + ">" : m[1].str();
}

// The appended data block: what follows "_" up to the closing tag.
std::string appended(const std::string& doc) {
    const std::size_t open  = doc.find("<AppendedData encoding=\"raw\">");
    const std::size_t start = doc.find('_', open) + 1;
    // rfind takes the last closing tag, so raw bytes that happen to spell the tag inside the data
    // cannot cut the block short.
    const std::size_t end   = doc.rfind("\n  </AppendedData>");
    return doc.substr(start, end - start);
}

std::uint64_t little_endian(const std::string& bytes, std::size_t at) {
    std::uint64_t v = 0;
    // Bytes are read from the highest (k = 7) down, shifting left each time, so bytes 01 00 00 00
    // 00 00 00 00 give 1. The unsigned char cast keeps bytes of 0x80 and above from
    // sign-extending.
    for (int k = 7; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

// The 64-bit values of the array named `name` (bit patterns), after its UInt64 byte count.
std::vector<std::uint64_t> array_bits(const std::string& doc, const std::string& name) {
    const std::string data   = appended(doc);
    // The offset counts from the first byte after '_'. The 8 bytes there hold the array's byte
    // count, and its values follow; a 4 by 4 pressure array has count 128, which is 16 values.
    const std::size_t offset = std::stoull(attribute(doc, "Name=\"" + name + "\"", "offset"));
    const std::uint64_t size = little_endian(data, offset);
    std::vector<std::uint64_t> out;
    for (std::size_t k = 0; k < size / 8; ++k)
        out.push_back(little_endian(data, offset + 8 + 8 * k));
    return out;
}

// Comparing bit patterns makes 0.0 and -0.0 differ and lets a NaN equal itself, so "bit for bit"
// means exactly that.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::unique_ptr<State> flowing_state(int nx, int ny) {
    Params prm;
    prm.nx = nx;
    prm.ny = ny;
    auto s = grid_state(prm);
    lay_flow(*s, [](double x, double y) {
        const auto f = potential_flow(x, y, 0.7);
        return std::tuple{f.u, f.v, f.p};
    });
    // This time is compared with TimeValue bit for bit in both documents.
    s->t = 12.340000000000002;
    return s;
}

struct GridCase {
    int nx, ny;
};
// 4 by 4 is the smallest grid the bounds accept; 30 by 7 is small and lopsided.
constexpr GridCase kGrids[] = {{61, 41}, {121, 81}, {4, 4}, {30, 7}};

TEST(FieldDocument, HeaderDeclaresWhatTheBlockHolds) {
    for (const auto& c : kGrids) {
        SCOPED_TRACE(::testing::Message() << c.nx << " x " << c.ny);
        const auto s          = flowing_state(c.nx, c.ny);
        auto w                = std::make_unique<Node>();
        const std::string doc = vtk::field_document(*s, *w);
        // Extents are inclusive indices over a single z layer: 61 by 41 gives "0 60 0 40 0 0".
        const std::string extent =
            "0 " + std::to_string(c.nx - 1) + " 0 " + std::to_string(c.ny - 1) + " 0 0";
        EXPECT_EQ(attribute(doc, "<VTKFile", "type"), "StructuredGrid");
        EXPECT_EQ(attribute(doc, "<VTKFile", "byte_order"), "LittleEndian");
        EXPECT_EQ(attribute(doc, "<VTKFile", "header_type"), "UInt64");
        EXPECT_EQ(attribute(doc, "<StructuredGrid", "WholeExtent"), extent);
        EXPECT_EQ(attribute(doc, "<Piece", "Extent"), extent);

        // Every array: its size as declared, and the blocks laid end to end filling the data.
        const std::size_t n                                = std::size_t(c.nx) * c.ny;
        // Vectors and points take three values per node; TimeValue takes one.
        const std::pair<const char*, std::size_t> arrays[] = {{"TimeValue", 1}, {"velocity", 3 * n},
                                                              {"pressure", n},  {"vorticity", n},
                                                              {"speed", n},     {"Points", 3 * n}};
        std::size_t total                                  = 0;
        for (const auto& [name, count] : arrays) {
            SCOPED_TRACE(name);
            EXPECT_EQ(attribute(doc, std::string("Name=\"") + name + "\"", "type"), "Float64");
            EXPECT_EQ(array_bits(doc, name).size(), count);
            // Each array costs an 8-byte count plus 8 bytes per value. For 4 by 4 that is 16 + 392
            // + 3·136 + 392 = 1208 bytes, and the block must be exactly that long, with no gap or
            // trailing bytes.
            total += 8 + 8 * count;
        }
        EXPECT_EQ(appended(doc).size(), total);
    }
}

TEST(FieldDocument, ValuesAreTheStatesBitForBit) {
    const auto s          = flowing_state(61, 41);
    auto w                = std::make_unique<Node>();
    const std::string doc = vtk::field_document(*s, *w);
    Node omega;
    // Vorticity is computed here on its own, so the document's array is checked against an
    // independent result.
    vorticity(*s, omega);

    const auto velocity = array_bits(doc, "velocity");
    const auto pressure = array_bits(doc, "pressure");
    const auto vort     = array_bits(doc, "vorticity");
    const auto speed    = array_bits(doc, "speed");
    const auto points   = array_bits(doc, "Points");
    EXPECT_EQ(array_bits(doc, "TimeValue"), std::vector{bits(s->t)});
    for (int i = 1; i <= s->ny; ++i)
        for (int j = 1; j <= s->nx; ++j) {
            SCOPED_TRACE(::testing::Message() << "node " << i << ", " << j);
            // For example, node (2, 1) on a 61-wide grid is k = 61.
            const std::size_t k = std::size_t(i - 1) * s->nx + std::size_t(j - 1); // ξ fastest
            const double u = s->u(i, j), v = s->v(i, j);
            ASSERT_EQ(velocity[3 * k], bits(u));
            ASSERT_EQ(velocity[3 * k + 1], bits(v));
            ASSERT_EQ(velocity[3 * k + 2], bits(0.0));
            ASSERT_EQ(pressure[k], bits(s->p(i, j)));
            ASSERT_EQ(vort[k], bits(omega(i, j)));
            ASSERT_EQ(speed[k], bits(std::sqrt(v * v + u * u)));
            // The last column's points are left to the seam test, which expects the first column
            // repeated there.
            if (j < s->nx) {
                ASSERT_EQ(points[3 * k], bits(s->x(i, j)));
                ASSERT_EQ(points[3 * k + 1], bits(s->y(i, j)));
            }
            ASSERT_EQ(points[3 * k + 2], bits(0.0));
        }
}

// The ring closes: the last column of points is the first one again, exactly, while every
// other point is a distinct node; so there are nx − 1 distinct cells around and none twice.
TEST(FieldDocument, SeamColumnRepeatsTheFirstExactly) {
    for (const auto& c : kGrids) {
        SCOPED_TRACE(::testing::Message() << c.nx << " x " << c.ny);
        const auto s      = flowing_state(c.nx, c.ny);
        auto w            = std::make_unique<Node>();
        const auto points = array_bits(vtk::field_document(*s, *w), "Points");
        for (int i = 0; i < c.ny; ++i) {
            const std::size_t first = 3 * std::size_t(i) * c.nx;
            // On a 4 by 4 grid, row 1 has its first point at index 12 and its last at 21.
            const std::size_t last  = first + 3 * std::size_t(c.nx - 1);
            EXPECT_EQ(points[last], points[first]);
            EXPECT_EQ(points[last + 1], points[first + 1]);
            for (int j = 1; j < c.nx - 1; ++j) // no other point of the ring on the seam
                EXPECT_FALSE(points[first + 3 * j] == points[first]
                             && points[first + 3 * j + 1] == points[first + 1]);
        }
    }
}

TEST(WallDocument, ClosedPolylineOfTheWallNodes) {
    const auto s          = flowing_state(61, 41);
    const std::string doc = vtk::wall_document(*s);
    const WallProfile w   = wall_profile(*s);
    // The wall has nx − 1 points, with no repeated seam node; the polyline is closed through
    // connectivity instead.
    const int n           = s->nx - 1;
    EXPECT_EQ(attribute(doc, "<VTKFile", "type"), "PolyData");
    EXPECT_EQ(attribute(doc, "<VTKFile", "header_type"), "UInt64");
    EXPECT_EQ(attribute(doc, "<Piece", "NumberOfPoints"), std::to_string(n));
    EXPECT_EQ(attribute(doc, "<Piece", "NumberOfLines"), "1");

    std::vector<std::uint64_t> ids;
    // For nx 61 this gives 61 ids, 0 to 59 and then 0 again. The single offset of n + 1 marks the
    // end of the one line.
    for (int k = 0; k <= n; ++k)
        ids.push_back(std::uint64_t(k % n)); // round the ring and back to the first node
    EXPECT_EQ(array_bits(doc, "connectivity"), ids);
    EXPECT_EQ(array_bits(doc, "offsets"), std::vector<std::uint64_t>{std::uint64_t(n + 1)});

    const auto cp = array_bits(doc, "cp"), shear = array_bits(doc, "wall_shear"),
               angle = array_bits(doc, "angle"), points = array_bits(doc, "Points");
    ASSERT_EQ(cp.size(), std::size_t(n));
    ASSERT_EQ(points.size(), 3 * std::size_t(n));
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(cp[k], bits(w.cp[k]));
        EXPECT_EQ(shear[k], bits(w.shear[k]));
        EXPECT_EQ(angle[k], bits(w.angle_deg[k]));
        // Wall points are row 1 nodes, columns 1 to n.
        EXPECT_EQ(points[3 * k], bits(s->x(1, k + 1)));
        EXPECT_EQ(points[3 * k + 1], bits(s->y(1, k + 1)));
    }
    EXPECT_EQ(array_bits(doc, "TimeValue"), std::vector{bits(s->t)});
}

TEST(CollectionDocument, ListsFilesWithTimesThatReadBack) {
    const std::vector<vtk::CollectionEntry> entries = {
        {"field_000010.vts", 0.09999999999999999}, {"field_000020.vts", 0.2}, {"a&b\".vts", 1e-5}};
    const std::string doc = vtk::collection_document(entries);
    EXPECT_EQ(attribute(doc, "<VTKFile", "type"), "Collection");
    std::size_t at = 0;
    for (const auto& e : entries) {
        // Each search starts past the previous match, so the entries must appear in the order
        // given.
        at = doc.find("<DataSet", at + 1);
        ASSERT_NE(at, std::string::npos);
        const std::string rest = doc.substr(at);
        // The timestep is written as text, so it must carry enough digits for stod to give back
        // the same bits.
        EXPECT_EQ(bits(std::stod(attribute(rest, "<DataSet", "timestep"))), bits(e.t));
        EXPECT_EQ(attribute(rest, "<DataSet", "file"),
                  std::regex_replace(std::regex_replace(e.file, std::regex("&"), "&amp;"),
                                     std::regex("\""), "&quot;"));
    }
    // No DataSet beyond the three given.
    EXPECT_EQ(doc.find("<DataSet", at + 1), std::string::npos);
}

TEST(FileNames, StepsInSixDigitsAtLeast) {
    // Steps are zero-padded to six digits; longer steps are written in full.
    EXPECT_EQ(vtk::field_file_name(0), "field_000000.vts");
    EXPECT_EQ(vtk::field_file_name(100), "field_000100.vts");
    EXPECT_EQ(vtk::field_file_name(12345678), "field_12345678.vts");
}

TEST(FieldSeries, CollectionListsEveryFileWrittenAndNoTemporaryStays) {
    testing::ScratchDir dir;
    vtk::FieldSeries series(dir.path());
    ASSERT_EQ(series.unwritable(), std::nullopt);
    auto s = flowing_state(31, 21);
    for (const long long step : {10, 20}) {
        s->t = 0.01 * double(step);
        ASSERT_EQ(series.write_field(*s, step), std::nullopt);
        // The collection file is read after each write, so it must already list the step just
        // written.
        const std::string pvd = testing::read_bytes(dir / "fields.pvd");
        EXPECT_NE(pvd.find("file=\"" + vtk::field_file_name(step) + "\""), std::string::npos);
        // The expected bytes come from a fresh scratch Node, so whatever the series leaves in its
        // own scratch must not reach the file.
        EXPECT_EQ(testing::read_bytes(dir / vtk::field_file_name(step)),
                  vtk::field_document(*s, *std::make_unique<Node>()));
    }
    ASSERT_EQ(series.write_wall(*s), std::nullopt);
    // The exact listing shows that no temporary file survives the writes.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"field_000010.vts", "field_000020.vts",
                                                     "fields.pvd", "wall.vtp"}));
    // Only field files become entries; the wall file does not.
    EXPECT_EQ(series.entries().size(), 2u);
}

TEST(FieldSeries, RefusesAFolderItCannotWriteIn) {
    testing::ScratchDir dir;
    testing::write_bytes(dir / "plain", "x");
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {dir / "missing", "does not exist"}, {dir / "plain", "is not a folder"}, {"", "no folder"}};
    for (const auto& [folder, why] : cases) {
        SCOPED_TRACE(folder.string());
        const auto bad = vtk::FieldSeries(folder).unwritable();
        ASSERT_TRUE(bad);
        EXPECT_NE(bad->find(why), std::string::npos) << *bad;
    }
    // Checking a folder must create nothing in it.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"plain"})); // nothing left behind
}

TEST(FieldSeries, RefusesAReadOnlyFolder) {
    // Root ignores permission bits, so the folder would still be writable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    testing::ScratchDir dir;
    std::filesystem::create_directory(dir / "ro");
    // Read and search permission without write permission.
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read
                                                 | std::filesystem::perms::owner_exec);
    const auto bad = vtk::FieldSeries(dir / "ro").unwritable();
    ASSERT_TRUE(bad);
    EXPECT_NE(bad->find("cannot write"), std::string::npos) << *bad;
}

} // namespace
} // namespace viruraz
