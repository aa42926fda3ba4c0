// VTK XML writing: the documents as text headers followed by one block of appended raw data,
// each array a UInt64 byte count and its values, little-endian; offsets count from the byte
// after the "_" that opens the block. Grid files are written i = 1..ny outer, j = 1..nx inner,
// which is VTK's order with ξ as its first index.
#include "vtk/vtk_files.hpp"

#include "analysis/forces.hpp"
#include "analysis/vorticity.hpp"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace viruraz::vtk {

namespace fs = std::filesystem;

namespace {

// Where each array's block lies in the appended data: a UInt64 byte count, then the values.
// The offsets are known before any value is written, so the header goes first and the values
// follow it into the same text.
class Layout {
public:
    std::size_t block(std::size_t count) {
        const std::size_t offset = size_;
        size_ += 8 + 8 * count;
        return offset;
    }
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

// Appends 64-bit values to a text, least significant byte first whatever the machine.
class Bytes {
public:
    explicit Bytes(std::string& out) : out_(out) {}
    void count(std::size_t values) { put(std::uint64_t(8 * values)); }
    void put(double value) { put(std::bit_cast<std::uint64_t>(value)); }
    void put(std::int64_t value) { put(std::bit_cast<std::uint64_t>(value)); }
    void put(std::uint64_t bits) {
        char bytes[8];
        for (int k = 0; k < 8; ++k)
            bytes[k] = char((bits >> (8 * k)) & 0xff);
        out_.append(bytes, 8);
    }

private:
    std::string& out_;
};

constexpr const char* kFileHead = "<?xml version=\"1.0\"?>\n<VTKFile type=\"{}\" version=\"1.0\" "
                                  "byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";

// A Float64 array of the appended block.
std::string data_array(std::string_view name, int components, std::size_t offset,
                       std::string_view indent = "        ") {
    return fmt::format("{}<DataArray type=\"Float64\" Name=\"{}\" NumberOfComponents=\"{}\" "
                       "format=\"appended\" offset=\"{}\"/>\n",
                       indent, name, components, offset);
}

// The time as field data "TimeValue", which VTK's readers take as the data set's time.
std::string time_field(std::size_t offset) {
    return fmt::format("    <FieldData>\n      <DataArray type=\"Float64\" Name=\"TimeValue\" "
                       "NumberOfTuples=\"1\" format=\"appended\" offset=\"{}\"/>\n"
                       "    </FieldData>\n",
                       offset);
}

constexpr const char* kAppendedOpen  = "  <AppendedData encoding=\"raw\">\n   _";
constexpr const char* kAppendedClose = "\n  </AppendedData>\n</VTKFile>\n";

// Text fit for an XML attribute value in double quotes.
std::string xml_attribute(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

void field_document(const State& s, Node& vorticity_scratch, std::string& out) {
    vorticity(s, vorticity_scratch);
    const int nx = s.nx, ny = s.ny;
    const std::size_t n = std::size_t(nx) * std::size_t(ny);
    Layout at;
    const std::size_t at_t         = at.block(1);
    const std::size_t at_velocity  = at.block(3 * n);
    const std::size_t at_pressure  = at.block(n);
    const std::size_t at_vorticity = at.block(n);
    const std::size_t at_speed     = at.block(n);
    const std::size_t at_points    = at.block(3 * n);

    const std::string extent = fmt::format("0 {} 0 {} 0 0", nx - 1, ny - 1);
    out.clear();
    out += fmt::format(kFileHead, "StructuredGrid");
    out += fmt::format("  <StructuredGrid WholeExtent=\"{}\">\n", extent);
    out += time_field(at_t);
    out += fmt::format("    <Piece Extent=\"{}\">\n", extent);
    out += "      <PointData Scalars=\"pressure\" Vectors=\"velocity\">\n";
    out += data_array("velocity", 3, at_velocity);
    out += data_array("pressure", 1, at_pressure);
    out += data_array("vorticity", 1, at_vorticity);
    out += data_array("speed", 1, at_speed);
    out += "      </PointData>\n      <CellData>\n      </CellData>\n      <Points>\n";
    out += data_array("Points", 3, at_points);
    out += "      </Points>\n    </Piece>\n  </StructuredGrid>\n";
    out.reserve(out.size() + 64 + at.size());
    out += kAppendedOpen;

    Bytes b(out);
    b.count(1);
    b.put(s.t);
    b.count(3 * n);
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j) {
            b.put(s.u(i, j));
            b.put(s.v(i, j));
            b.put(0.0);
        }
    b.count(n);
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j)
            b.put(s.p(i, j));
    b.count(n);
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j)
            b.put(vorticity_scratch(i, j));
    // |u| = √(v² + u²), as the vector plot colours it.
    b.count(n);
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j) {
            const double u = s.u(i, j);
            const double v = s.v(i, j);
            b.put(std::sqrt(v * v + u * u));
        }
    // Node (i, nx) is node (i, 1): it takes that node's coordinates, so the seam closes exactly.
    b.count(3 * n);
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j) {
            const int jc = j == nx ? 1 : j;
            b.put(s.x(i, jc));
            b.put(s.y(i, jc));
            b.put(0.0);
        }
    out += kAppendedClose;
}

std::string field_document(const State& s, Node& vorticity_scratch) {
    std::string out;
    field_document(s, vorticity_scratch, out);
    return out;
}

std::string collection_document(std::span<const CollectionEntry> entries) {
    std::string doc = fmt::format(kFileHead, "Collection");
    doc += "  <Collection>\n";
    // Times as the shortest text that reads back to the same 64-bit value.
    for (const CollectionEntry& e : entries)
        doc += fmt::format("    <DataSet timestep=\"{}\" group=\"\" part=\"0\" file=\"{}\"/>\n",
                           e.t, xml_attribute(e.file));
    doc += "  </Collection>\n</VTKFile>\n";
    return doc;
}

std::string wall_document(const State& s) {
    const WallProfile w   = wall_profile(s);
    const std::size_t n   = w.cp.size(); // rays 1..nx−1, each wall node once
    const std::size_t ids = n + 1;       // the line comes back to its first point
    Layout at;
    const std::size_t at_t            = at.block(1);
    const std::size_t at_cp           = at.block(n);
    const std::size_t at_shear        = at.block(n);
    const std::size_t at_angle        = at.block(n);
    const std::size_t at_points       = at.block(3 * n);
    const std::size_t at_connectivity = at.block(ids);
    const std::size_t at_offsets      = at.block(1);

    std::string out = fmt::format(kFileHead, "PolyData");
    out += "  <PolyData>\n";
    out += time_field(at_t);
    out += fmt::format("    <Piece NumberOfPoints=\"{}\" NumberOfVerts=\"0\" NumberOfLines=\"1\" "
                       "NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n",
                       n);
    out += "      <PointData Scalars=\"cp\">\n";
    out += data_array("cp", 1, at_cp);
    out += data_array("wall_shear", 1, at_shear);
    out += data_array("angle", 1, at_angle);
    out += "      </PointData>\n      <Points>\n";
    out += data_array("Points", 3, at_points);
    out += "      </Points>\n      <Lines>\n";
    out += fmt::format("        <DataArray type=\"Int64\" Name=\"connectivity\" "
                       "format=\"appended\" offset=\"{}\"/>\n",
                       at_connectivity);
    out += fmt::format("        <DataArray type=\"Int64\" Name=\"offsets\" "
                       "format=\"appended\" offset=\"{}\"/>\n",
                       at_offsets);
    out += "      </Lines>\n    </Piece>\n  </PolyData>\n";
    out.reserve(out.size() + 64 + at.size());
    out += kAppendedOpen;

    Bytes b(out);
    b.count(1);
    b.put(s.t);
    for (const auto* values : {&w.cp, &w.shear, &w.angle_deg}) {
        b.count(n);
        for (const double value : *values)
            b.put(value);
    }
    b.count(3 * n);
    for (std::size_t k = 0; k < n; ++k) {
        const int j = int(k) + 1;
        b.put(s.x(1, j));
        b.put(s.y(1, j));
        b.put(0.0);
    }
    b.count(ids);
    for (std::size_t k = 0; k < ids; ++k)
        b.put(std::int64_t(k % n));
    b.count(1);
    b.put(std::int64_t(ids));
    out += kAppendedClose;
    return out;
}

std::string field_file_name(long long step) { return fmt::format("field_{:06d}.vts", step); }

namespace {

// A name for the temporary file beside path that no other file has; its descriptor in fd.
fs::path create_temporary(const fs::path& path, int& fd) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string stem =
        fmt::format(".{}.tmp-{}", path.filename().string().substr(0, 200), ::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path temp = folder / (attempt == 0 ? stem : fmt::format("{}-{}", stem, attempt));
        // Mode 0666 less the umask, as any newly created file gets.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return temp;
    }
    return {};
}

std::string failure(const fs::path& path, std::string_view what, int errnum) {
    return fmt::format("{}: {}: {}", path.string(), what, std::strerror(errnum));
}

} // namespace

std::optional<std::string> replace_file(const fs::path& path, std::string_view text) {
    int fd               = -1;
    const fs::path temp  = create_temporary(path, fd);
    const fs::path shown = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (fd < 0) {
        const int errnum = errno;
        return failure(
            path, fmt::format("cannot create a file in the folder \"{}\"", shown.string()), errnum);
    }
    const char* p    = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t k = ::write(fd, p, left);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            const int errnum = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return failure(path, "cannot write", errnum);
        }
        p += k;
        left -= std::size_t(k);
    }
    if (::close(fd) != 0) {
        const int errnum = errno;
        ::unlink(temp.c_str());
        return failure(path, "cannot write", errnum);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int errnum = errno;
        ::unlink(temp.c_str());
        return failure(path, "cannot replace the file", errnum);
    }
    return std::nullopt;
}

FieldSeries::FieldSeries(fs::path folder)
    : folder_(std::move(folder)), w_(std::make_unique<Node>()) {}

FieldSeries::~FieldSeries() = default;

std::optional<std::string> FieldSeries::unwritable() const {
    if (folder_.empty())
        return std::string("no folder given");
    std::error_code ec;
    const fs::file_status st = fs::status(folder_, ec);
    if (!fs::exists(st))
        return fmt::format("folder {} does not exist", folder_.string());
    if (!fs::is_directory(st))
        return fmt::format("{} is not a folder", folder_.string());
    // Try what the writing will do.
    int fd              = -1;
    const fs::path temp = create_temporary(folder_ / "fields.pvd", fd);
    if (fd < 0) {
        const int errnum = errno;
        return failure(folder_, "cannot write in this folder", errnum);
    }
    ::close(fd);
    ::unlink(temp.c_str());
    return std::nullopt;
}

std::optional<std::string> FieldSeries::write_field(const State& s, long long step) {
    const std::string name = field_file_name(step);
    field_document(s, *w_, text_);
    if (auto e = replace_file(folder_ / name, text_))
        return e;
    std::erase_if(entries_, [&](const CollectionEntry& e) { return e.file == name; });
    entries_.push_back({name, s.t});
    return replace_file(folder_ / "fields.pvd", collection_document(entries_));
}

std::optional<std::string> FieldSeries::write_wall(const State& s) {
    return replace_file(folder_ / "wall.vtp", wall_document(s));
}

} // namespace viruraz::vtk
