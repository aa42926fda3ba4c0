// Checkpoints: everything a run needs to go on exactly where it stopped, so that a run stopped
// and resumed cannot be told from one that never stopped. The file: the line
// "viruraz checkpoint", the format's version (32 bits), the length of the rest (64 bits), its
// CRC-32, then the rest: the run's options, how often it was resumed, its flow and clock
// (every node the steps read, ghost layers and previous time level included), the tally of its
// steps and what each of its outputs has gathered. Numbers in the byte order of x86-64.
#pragma once

#include "run/options.hpp"
#include "state/archive.hpp"
#include "state/result.hpp"
#include "state/state.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace viruraz::run {

inline constexpr std::string_view kCheckpointMagic = "viruraz checkpoint\n";
// Version 2 adds the cylinder's spin and the kick to the options, the moment Cm to the forces
// kept, and the pictures' colours to the options (and the dye's particles, which a run of the
// dye plot keeps among its outputs). A checkpoint of version 1 is refused, naming its version.
inline constexpr std::uint32_t kCheckpointVersion = 2;
inline constexpr std::uint32_t kOldestCheckpoint  = 2;

// CRC-32 (the polynomial of zip and PNG) of bytes.
std::uint32_t crc32(std::string_view bytes);

// Whether the file begins as a checkpoint does (not whether it is a sound one).
bool looks_like_checkpoint(const std::filesystem::path& path);

// Writes a checkpoint with the given contents through a temporary file renamed over path, so
// that path always holds either the old checkpoint or the whole new one. Returns what went
// wrong, or nothing.
std::optional<std::string> write_checkpoint_file(const std::filesystem::path& path,
                                                 std::string_view contents);

// A checkpoint's contents and the version of its format.
struct CheckpointContents {
    std::string bytes;
    std::uint32_t version = kCheckpointVersion;
};

// The contents of a checkpoint file, checked (beginning, version, length, CRC); or why the
// file cannot be resumed.
Result<CheckpointContents> read_checkpoint_file(const std::filesystem::path& path);

// The options of a run in a checkpoint, every member that decides what the run computes and
// writes.
void archive_options(ArchiveWriter& a, const Options& opt);
void archive_options(ArchiveReader& a, Options& opt);

// The flow and clock of s: counts, Reynolds number, time step, sweep caps, nt, t, and u, v, p,
// uo, vo over every node the steps read. Reading checks that the counts are those of s.
void archive_flow(ArchiveWriter& a, const State& s);
void archive_flow(ArchiveReader& a, State& s);

// The flow and clock of a checkpoint read into s, whose grid must be the checkpoint's (nx, ny
// and the growth ratio gr), for a front end that shows where a run stands (the window's Open):
// the checkpoint's options, or why the file cannot be read, and then s is as it was.
Result<Options> read_checkpoint_flow(const std::filesystem::path& path, State& s, double gr);

// The options of a resumed run: those of its checkpoint, but --steps, --quiet, --checkpoint
// and --checkpoint-every where they are given; any other option given (opt.given) must agree
// with the checkpoint's. opt holds the options given and becomes the run's; says which option
// contradicts the checkpoint, if one does.
std::optional<std::string> merge_resumed(Options& opt, const Options& saved);

} // namespace viruraz::run
