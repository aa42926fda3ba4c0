// The result file: a computed field as plain text. Header "nx,ny,t,re", then one line
// "u v p" per node, ring i = 1..ny outer, j = 1..nx inner; lines end in CR LF; numbers in
// decimal with 17 significant digits, so every 64-bit value reads back exactly.
#pragma once

#include "state/result.hpp"
#include "state/state.hpp"

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace viruraz {

// Writes the header and the field u, v, p of s to path. An existing file is replaced only
// once the new one is complete. Returns what went wrong, naming the file, or nothing.
std::optional<std::string> write_result(const State& s, const std::filesystem::path& path);

// Reads a field into s. Commas, blanks, tabs and line ends (CR, LF, CR LF) all separate
// values. The file must hold a header whose counts are those of the running grid and whose
// Reynolds number is positive, then exactly ny·nx nodes, every value a finite decimal number
// with "." as the decimal separator. Only when all of it is valid are u, v, p (i = 1..ny,
// j = 1..nx), re and rei = 1/re replaced, so the solver goes on at the Reynolds number the
// field was computed with; on any error nothing in s changes. t, nt, uo, vo are kept.
// Returns the time in the file's header (the state keeps its t), or what was wrong, naming
// the file and the line. The read stops at the first value longer than any decimal number
// (1000 characters) or run of separators longer than 4096 bytes, so an endless input is
// refused after a bounded read; a UTF-8 byte-order mark at the start is skipped. When *cancel
// (a signal's flag) becomes non-zero the read ends as a read error EINTR.
//
// A pipe (FIFO) is read as it is streamed. One that nothing writes into yet holds the open
// until a writer comes (PipeWriter::wait, as for a program started from a shell), or is
// refused at once as a pipe nothing writes into (PipeWriter::dont_wait, for the window, which
// must not hang).
enum class PipeWriter { wait, dont_wait };
Result<double> read_result(State& s, const std::filesystem::path& path,
                           const volatile std::sig_atomic_t* cancel = nullptr,
                           PipeWriter writer                        = PipeWriter::wait);

} // namespace viruraz
