// The computed field as VTK XML files, which ParaView and every VTK reader open as they are:
// the O-grid with u, v, p, ω and |u| as a StructuredGrid (.vts), a collection of such files
// with their times (.pvd), and the wall ring with Cp and τ_w as a closed polyline (.vtp).
// Every number is Float64, appended raw and little-endian with UInt64 block sizes, so a reader
// gets back each value of the state bit for bit. No Qt, no VTK library: plain bytes.
#pragma once

#include "state/state.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace viruraz::vtk {

// The grid file of the field of s at its time s.t, into out (its room reused), or returned: points
// (x, y, 0) of the nodes, point data "velocity" (u, v, 0), "pressure", "vorticity" and "speed",
// field data "TimeValue" = t.
//
// The seam: the points are the nodes j = 1..nx of every ring, extent 0..nx−1 along ξ and
// 0..ny−1 along η, so the last column of points is node (i, nx), the same node as (i, 1). A
// structured grid cannot wrap round, and this is the one layout in which the ring closes with
// every one of its nx − 1 cells present once: leaving column nx out would open a gap of one
// cell at the +x axis, and no cell is repeated. The points of column nx take the coordinates
// of column 1 (the grid's own differ from them by rounding, y ≈ 1e-16·r), so the two columns
// coincide exactly and ParaView's point merging ("Clean to Grid", "Merge Points") closes the
// ring into one surface; its values are those the solver keeps equal on both columns.
void field_document(const State& s, Node& vorticity_scratch, std::string& out);
std::string field_document(const State& s, Node& vorticity_scratch);

// One file of a collection: its name relative to the collection file and its time.
struct CollectionEntry {
    std::string file;
    double t = 0;
    template <class A> void archive(A& a) { a(file, t); } // in checkpoints
};

// The collection (.pvd) listing files with their times, in the order given; ParaView opens it
// as one data set with a time step per file.
std::string collection_document(std::span<const CollectionEntry> entries);

// The wall ring i = 1 as a closed polyline (.vtp): points (x, y, 0) of rays j = 1..nx−1 (each
// node once), one line through them back to the first; point data "cp" (against the upstream
// outer node), "wall_shear" τ_w = (1/Re)·∂u_θ/∂r and "angle" in degrees counter-clockwise from
// the rear stagnation point, for plotting Cp and τ_w over the wall; field data "TimeValue".
std::string wall_document(const State& s);

// "field_000100.vts": the grid file of step `step` (six digits at least).
std::string field_file_name(long long step);

// Writes text to path through a temporary file in the same folder renamed over it, so that a
// reader, or a run interrupted at any moment, finds either the old file or the whole new one.
// It does not wait for the disk (no fsync): a file every few steps would cost more than the
// steps themselves, and what a machine crash could lose a rerun writes again. Returns what
// went wrong, naming the file, or nothing.
std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view text);

// A series of grid files in one folder with their collection "fields.pvd", and the wall file
// "wall.vtp": what ParaView opens of a run.
class FieldSeries {
public:
    explicit FieldSeries(std::filesystem::path folder);
    ~FieldSeries();
    FieldSeries(const FieldSeries&)            = delete;
    FieldSeries& operator=(const FieldSeries&) = delete;

    // Why the folder cannot take the files (missing, not a folder, not writable), or nothing.
    // It makes and removes a temporary file there, as the writing will.
    std::optional<std::string> unwritable() const;

    // Writes the grid file of step `step` of s, then rewrites the collection listing every
    // file written so far. Returns what could not be written, or nothing.
    std::optional<std::string> write_field(const State& s, long long step);

    // Writes the wall file of s. Returns what could not be written, or nothing.
    std::optional<std::string> write_wall(const State& s);

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<CollectionEntry>& entries() const { return entries_; }
    // The files written before, for a run that goes on from a checkpoint: the next collection
    // lists them too.
    void restore_entries(std::vector<CollectionEntry> entries) { entries_ = std::move(entries); }

private:
    std::filesystem::path folder_;
    std::vector<CollectionEntry> entries_;
    std::unique_ptr<Node> w_; // vorticity, formed anew for every file
    std::string text_;        // the grid file being written, its room kept from file to file
};

} // namespace viruraz::vtk
