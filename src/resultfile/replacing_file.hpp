// A file written in full before it replaces its target: the text goes to a temporary file in
// the target's folder (on Linux an unnamed one, so that a killed program leaves nothing
// behind), which is renamed over the target only once it is complete and synced.
// Until then, and whenever anything fails, the target keeps what it held.
#pragma once

#include "state/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace viruraz {

// What a symbolic link at the target's name means. A name the user gave may be a link to where
// the file belongs, and is followed; a name the program makes in a folder (a frame, a VTK
// file) is the program's own, and a link found there, which anyone with the folder could
// have planted, is replaced by the file, never written through.
enum class Links { followed, replaced };

class ReplacingFile {
public:
    // Creates the temporary file next to target, or says why it cannot (naming the target and
    // the cause), and then nothing is ever written.
    // A target that is not a regular file (a device, FIFO or socket; with Links::followed a
    // symbolic link is followed to what it names, existing or not) is refused, and so is a
    // name longer than the file system allows.
    static Result<ReplacingFile> create(const std::filesystem::path& target,
                                        Links links = Links::followed);
    // Why target cannot be replaced by a written file (as create would refuse it, naming the
    // target), found without creating anything; or nothing.
    static std::optional<std::string> unusable_target(const std::filesystem::path& target,
                                                      Links links = Links::followed);
    ~ReplacingFile(); // removes the temporary file unless committed
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile(const ReplacingFile&)            = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ReplacingFile& operator=(ReplacingFile&&)      = delete;

    // Appends text (buffered). After an error further writes are dropped.
    void write(std::string_view text);

    // Writes out the buffer, syncs and closes the temporary file and renames it over the
    // target. Returns the first error of the file's whole life, or nothing when the target now
    // holds every byte written.
    std::optional<std::string> commit();

    // The temporary file's descriptor, for a writer that must seek (a film's container goes
    // back to its header): what it writes there is the file's, as commit() finds it. Not to be
    // mixed with write().
    int descriptor() const { return fd_; }
    // The target as the caller named it.
    const std::string& shown() const { return shown_; }

    // Removes what a write of target killed between naming its complete temporary file and
    // renaming it left in target's folder: regular files of this program's user, with one
    // link, named as this class names the temporary files of that target
    // (".<name>.tmp-xxxxxxxx"); nothing else. create does it for a followed target; a writer
    // of many files into one folder does it once for the names it will write. A second
    // program writing the same target at the same moment may lose its temporary file, as it
    // would lose the target itself.
    static void remove_leftovers(const std::filesystem::path& folder,
                                 const std::function<bool(const std::string& name)>& target);

    // Drops the temporary file, leaving the target as it was (what the destructor does too).
    void discard();

    // Every byte written so far, read back from the temporary file (for a checkpoint of a
    // run whose outputs are still being written); or the error met.
    Result<std::string> text_so_far();

private:
    ReplacingFile(const std::filesystem::path& target, Links links); // error_ says if it failed
    bool ok() const { return error_.empty(); }
    void flush_buffer();
    void fail(std::string_view what, int errnum);
    void name_unnamed_file();

    std::string shown_;            // the target as the caller named it, for messages
    std::filesystem::path target_; // the file to replace (symbolic links followed, if they are)
    std::filesystem::path temp_;   // the temporary file beside it (empty while unnamed)
    int fd_ = -1;                  // open descriptor of the temporary file
    std::string buffer_;           // text not yet handed to the system
    long long written_ = 0;        // bytes handed to the system so far
    std::string error_;            // the first error met, naming the target and the cause
    bool done_    = false;         // committed or discarded
    bool unnamed_ = false;         // fd_ is an unnamed file (O_TMPFILE), named at commit
    bool linked_  = false;         // the unnamed file was linked as the target itself
};

} // namespace viruraz
