// Pictures of a run: the plot of the last field as a PNG file, and numbered frames every
// N steps for a film of the flow. Drawn by the window's own plots into the Qt raster surface,
// with no display needed.
#pragma once

#include "display/plots.hpp"
#include "resultfile/replacing_file.hpp"
#include "run/steps.hpp"

#include <memory>
#include <optional>
#include <string>

namespace viruraz::run {

// The picture of the field after the last step (--png), and frames after every N-th step of
// the run (--frames, --frame-every). The colour table and the fitted view are the pictures'
// own; the run's state is only read.
class Pictures : public RunObserver {
public:
    // The pictures drawn with the extras x: their colours, a fixed range, the dye (whose
    // particles someone else carries along the run) and the colour bar beside the plot.
    Pictures(Plot plot, const ViewParams& view, std::string png, std::string frames,
             long long frame_every, const PlotExtras& x = {});

    // Why the PNG file or the frames folder cannot be written, or nothing.
    std::optional<std::string> unwritable() const;
    // Why an entry of the frames folder that a run of `steps` steps will replace cannot take
    // a finished frame (a FIFO named frame_000100.png, say), or nothing.
    std::optional<std::string> targets_unwritable(long long steps) const;
    // Whether a run of `steps` steps writes a frame of that name into the frames folder.
    bool writes_frame(const std::string& name, long long steps) const;

    // The dye the pictures draw, once its particles exist (after the state's set-up).
    void set_dye(const Tracers* dye) { extras_.dye = dye; }

    StepAction on_step(const State& s, const StepRecord& r) override;
    std::optional<std::string> on_end(const State& s, const RunOutcome& outcome) override;
    void save(ArchiveWriter& out) override { out(frame_error_); }
    void restore(const State&, long long, ArchiveReader& in) override { in(frame_error_); }

private:
    std::optional<std::string> write(const State& s, const std::string& path, Links links);

    Plot plot_;
    ViewParams view_;
    PlotExtras extras_;
    std::unique_ptr<View> w_; // colour table and fitted view
    std::string png_, frames_;
    long long frame_every_;
    std::string frame_error_; // the first frame that could not be written
};

} // namespace viruraz::run
