// Checkpoint files and the run's own parts in them.
#include "run/checkpoint.hpp"

#include "resultfile/replacing_file.hpp"

#include <array>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <memory>

namespace viruraz::run {

namespace fs = std::filesystem;

std::uint32_t crc32(std::string_view bytes) {
    static constexpr auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ std::uint8_t(b)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool looks_like_checkpoint(const fs::path& path) {
    // Only a regular file can be one; opening a pipe to peek would wait for its writer.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string head(kCheckpointMagic.size(), '\0');
    return in.read(head.data(), std::streamsize(head.size())) && head == kCheckpointMagic;
}

std::optional<std::string> write_checkpoint_file(const fs::path& path, std::string_view contents) {
    auto file = ReplacingFile::create(path);
    if (!file)
        return file.error();
    ArchiveWriter head;
    head(kCheckpointVersion, std::uint64_t(contents.size()), crc32(contents));
    file->write(kCheckpointMagic);
    file->write(head.bytes());
    file->write(contents);
    return file->commit();
}

Result<CheckpointContents> read_checkpoint_file(const fs::path& path) {
    const std::string shown = path.string();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return failure(fmt::format(
            "{}: {}", shown, fs::exists(path, ec) ? "is not a regular file" : "no such file"));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failure(fmt::format("{}: cannot be read", shown));
    std::string head(kCheckpointMagic.size(), '\0');
    if (!in.read(head.data(), std::streamsize(head.size())) || head != kCheckpointMagic)
        return failure(fmt::format("{}: not a checkpoint (it does not begin with \"viruraz "
                                   "checkpoint\")",
                                   shown));
    std::string numbers(4 + 8 + 4, '\0');
    if (!in.read(numbers.data(), std::streamsize(numbers.size())))
        return failure(fmt::format("{}: the checkpoint ends within its header", shown));
    std::uint32_t version = 0, crc = 0;
    std::uint64_t length = 0;
    ArchiveReader r(numbers);
    r(version, length, crc);
    if (version < kOldestCheckpoint || version > kCheckpointVersion)
        return failure(fmt::format("{}: a checkpoint of format version {}, where this program "
                                   "reads versions {} to {}",
                                   shown, version, kOldestCheckpoint, kCheckpointVersion));
    const auto size            = fs::file_size(path, ec);
    const std::uint64_t header = kCheckpointMagic.size() + numbers.size();
    if (ec || size < header || size - header != length)
        return failure(fmt::format("{}: the checkpoint is {} bytes long where its header says {}: "
                                   "cut short or added to",
                                   shown, ec ? 0 : size, header + length));
    std::string contents(std::size_t(length), '\0');
    if (!in.read(contents.data(), std::streamsize(contents.size())))
        return failure(fmt::format("{}: cannot be read to its end", shown));
    if (crc32(contents) != crc)
        return failure(
            fmt::format("{}: the checkpoint is damaged (its CRC-32 does not match)", shown));
    return CheckpointContents{std::move(contents), version};
}

namespace {

// Options are read and written by one list of members; paths as their text.
template <class A, class O> void options_members(A& a, O& opt) {
    constexpr bool reading = A::reading;
    const auto path        = [&](auto& p) {
        if constexpr (reading) {
            std::string text;
            a(text);
            p = text;
        } else {
            a(p.string());
        }
    };
    a(opt.prm.nx, opt.prm.ny, opt.prm.re, opt.prm.dt, opt.prm.gr, opt.prm.spin, opt.prm.kick,
      opt.re_given, opt.steps);
    path(opt.load);
    a(opt.pressure_sweeps, opt.momentum_sweeps);
    for (const OutputOption& out : kOutputs)
        path(opt.*out.path);
    if constexpr (reading) {
        std::uint64_t n = 0;
        a(n);
        if (n > 10000)
            throw ArchiveError("it holds more probes than a run can have");
        opt.probes.resize(std::size_t(n));
    } else {
        a(std::uint64_t(opt.probes.size()));
    }
    for (auto& p : opt.probes)
        a(p.x, p.y, p.name);
    a(opt.until_steady, opt.plot, opt.view.scale, opt.view.xo, opt.view.yo, opt.frame_every,
      opt.vtk_every, opt.checkpoint_every);
    a(opt.colours, opt.colour_range);
}

// The nodes of f with i up to ny + 1 and j up to nx + 2, within its bounds: every node a step
// reads, ghost layers included.
template <class A, class Array> void nodes(A& a, Array& f, int nx, int ny) {
    const int i1 = std::min(Array::i1, ny + 1), j1 = std::min(Array::j1, nx + 2);
    for (int i = Array::i0; i <= i1; ++i)
        for (int j = Array::j0; j <= j1; ++j)
            a(f(i, j));
}

template <class A, class S> void flow_nodes(A& a, S& s) {
    nodes(a, s.u, s.nx, s.ny);
    nodes(a, s.v, s.nx, s.ny);
    nodes(a, s.p, s.nx, s.ny);
    nodes(a, s.uo, s.nx, s.ny);
    nodes(a, s.vo, s.nx, s.ny);
}

// What each option decides, for a resumed run: whether two runs' options agree on it, and how
// a given one is taken over. The options a resumed run may change come first.
struct OptionRule {
    std::string_view name;
    bool (*agree)(const Options&, const Options&);
};

const OptionRule kRules[] = {
    {"--nx", [](const Options& a, const Options& b) { return a.prm.nx == b.prm.nx; }},
    {"--ny", [](const Options& a, const Options& b) { return a.prm.ny == b.prm.ny; }},
    {"--re", [](const Options& a, const Options& b) { return a.prm.re == b.prm.re; }},
    {"--dt", [](const Options& a, const Options& b) { return a.prm.dt == b.prm.dt; }},
    {"--gr", [](const Options& a, const Options& b) { return a.prm.gr == b.prm.gr; }},
    {"--spin", [](const Options& a, const Options& b) { return a.prm.spin == b.prm.spin; }},
    {"--kick", [](const Options& a, const Options& b) { return a.prm.kick == b.prm.kick; }},
    {"--pressure-sweeps",
     [](const Options& a, const Options& b) { return a.pressure_sweeps == b.pressure_sweeps; }},
    {"--momentum-sweeps",
     [](const Options& a, const Options& b) { return a.momentum_sweeps == b.momentum_sweeps; }},
    {"--probe",
     [](const Options& a, const Options& b) {
         if (a.probes.size() != b.probes.size())
             return false;
         for (std::size_t k = 0; k < a.probes.size(); ++k)
             if (a.probes[k].x != b.probes[k].x || a.probes[k].y != b.probes[k].y)
                 return false;
         return true;
     }},
    {"--until-steady",
     [](const Options& a, const Options& b) { return a.until_steady == b.until_steady; }},
    {"--plot", [](const Options& a, const Options& b) { return a.plot == b.plot; }},
    {"--colours", [](const Options& a, const Options& b) { return a.colours == b.colours; }},
    {"--colour-range",
     [](const Options& a, const Options& b) {
         return a.colour_range.has_value() == b.colour_range.has_value()
                && (!a.colour_range
                    || (a.colour_range->lo == b.colour_range->lo
                        && a.colour_range->hi == b.colour_range->hi));
     }},
    {"--scale", [](const Options& a, const Options& b) { return a.view.scale == b.view.scale; }},
    {"--xo", [](const Options& a, const Options& b) { return a.view.xo == b.view.xo; }},
    {"--yo", [](const Options& a, const Options& b) { return a.view.yo == b.view.yo; }},
    {"--frame-every",
     [](const Options& a, const Options& b) { return a.frame_every == b.frame_every; }},
    {"--vtk-every", [](const Options& a, const Options& b) { return a.vtk_every == b.vtk_every; }},
};

} // namespace

void archive_options(ArchiveWriter& a, const Options& opt) { options_members(a, opt); }
void archive_options(ArchiveReader& a, Options& opt) { options_members(a, opt); }

void archive_flow(ArchiveWriter& a, const State& s) {
    a(s.nx, s.ny, s.re, s.rei, s.dt, s.itpmax, s.itvmax, s.nt, s.t);
    flow_nodes(a, s);
}

void archive_flow(ArchiveReader& a, State& s) {
    int nx = 0, ny = 0;
    a(nx, ny);
    if (nx != s.nx || ny != s.ny)
        throw ArchiveError(fmt::format("its field has {} × {} nodes where its options give {} × {}",
                                       nx, ny, s.nx, s.ny));
    a(s.re, s.rei, s.dt, s.itpmax, s.itvmax, s.nt, s.t);
    flow_nodes(a, s);
}

Result<Options> read_checkpoint_flow(const fs::path& path, State& s, double gr) {
    auto contents = read_checkpoint_file(path);
    if (!contents)
        return failure(contents.error());
    Options saved;
    try {
        ArchiveReader in(contents->bytes);
        archive_options(in, saved);
        long long resumes = 0;
        in(resumes);
        if (saved.prm.nx != s.nx || saved.prm.ny != s.ny || saved.prm.gr != gr)
            return failure(fmt::format("{}: a checkpoint of a {} × {} grid of growth ratio {}, "
                                       "where this run's grid is {} × {} of growth ratio {}",
                                       path.string(), saved.prm.nx, saved.prm.ny, saved.prm.gr,
                                       s.nx, s.ny, gr));
        // Read aside first: a checkpoint refused half-way leaves s as it was.
        auto aside = std::make_unique<State>();
        aside->nx  = s.nx;
        aside->ny  = s.ny;
        archive_flow(in, *aside);
        static_cast<Flow&>(s) = static_cast<const Flow&>(*aside);
        s.re                  = aside->re;
        s.rei                 = aside->rei;
        s.dt                  = aside->dt;
        s.itpmax              = aside->itpmax;
        s.itvmax              = aside->itvmax;
    } catch (const ArchiveError& e) {
        return failure(fmt::format("{}: the checkpoint is not sound: {}", path.string(), e.what()));
    }
    return saved;
}

std::optional<std::string> merge_resumed(Options& opt, const Options& saved) {
    Options run = saved;
    // What a resumed run may change: its length, its display, its checkpoints.
    const auto given = [&](std::string_view name) { return opt.given.contains(std::string(name)); };
    if (given("--steps"))
        run.steps = opt.steps;
    if (given("--quiet"))
        run.quiet = opt.quiet;
    run.threads = opt.threads; // this machine's business, not the run's: the bits are the same
    if (given("--checkpoint"))
        run.checkpoint = opt.checkpoint;
    if (given("--checkpoint-every"))
        run.checkpoint_every = opt.checkpoint_every;
    // Everything else given must be what the checkpoint's run had.
    for (const OptionRule& rule : kRules)
        if (given(rule.name) && !rule.agree(opt, saved))
            return fmt::format("{} contradicts the checkpoint {}, whose run has another value; "
                               "leave it out to take the checkpoint's",
                               rule.name, opt.resume.string());
    for (const OutputOption& out : kOutputs)
        if (out.path != &Options::checkpoint && given(out.name) && opt.*out.path != saved.*out.path)
            return fmt::format("{} contradicts the checkpoint {}, whose run wrote {}; leave it out "
                               "to take the checkpoint's",
                               out.name, opt.resume.string(),
                               (saved.*out.path).empty() ? std::string("no such output")
                                                         : (saved.*out.path).string());
    run.load.clear(); // the checkpoint holds the field
    run.resume = opt.resume;
    run.given  = opt.given;
    opt        = std::move(run);
    return std::nullopt;
}

} // namespace viruraz::run
