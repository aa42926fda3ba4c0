// A whole run as its options ask for it: every output checked before anything is computed, the
// set-up, grid and metrics, an optional field or checkpoint to continue from, the steps with
// their observers and checkpoints, the end-of-run outputs and the messages that close the run.
// Every front end that runs a computation with measurements and outputs (the batch runner, and any
// later one) goes through here: Run::open, then steps, then finish; execute does all three.
#pragma once

#include "run/dye.hpp"
#include "run/film_output.hpp"
#include "run/measure.hpp"
#include "run/observers.hpp"
#include "run/options.hpp"
#include "run/pictures.hpp"
#include "run/steps.hpp"
#include "run/vtk_output.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace viruraz::run {

// Where a run's messages go: one line a call, without the program's name.
using Say = std::function<void(const std::string&)>;

// What a front end says about how the run is shown.
struct Front {
    Say say;                     // the messages: refusals, warnings, the summary line
    std::FILE* progress;         // where the progress display goes (unless --quiet)
    bool progress_terminal;      // it is a terminal: a bar, not a line at every tenth
    std::string progress_prefix; // what begins each progress line ("viruraz-batch: ")
};

class Run {
public:
    ~Run();
    // The run the options ask for, with every output checked and opened and the state set up
    // (and the --load field read); or the exit status, after `say` told why, with nothing
    // computed and nothing written. A signal during the load ends it with 128 + the signal.
    // With opt.resume, the run goes on from that checkpoint (run/checkpoint.hpp).
    static std::variant<std::unique_ptr<Run>, int> open(const Options& given, const Front& front,
                                                        const SignalFlag* signal);

    Run(const Run&)            = delete;
    Run& operator=(const Run&) = delete;

    State& state() { return *s_; }
    const State& state() const { return *s_; }
    const Options& options() const { return opt_; }

    // The steps the options ask for, until the last, an overflow, --until-steady or a signal.
    const RunOutcome& steps(const SignalFlag* signal);
    // Up to `more` steps beyond those made, ended early as steps() is: for a front end that
    // paces the steps itself, a few at a time.
    const RunOutcome& advance(long long more, const SignalFlag* signal);
    const RunOutcome& outcome() const { return outcome_; }
    // The measurements so far: the record of the forces, the figures and the summary.
    const Measure& measure() const { return *measure_; }
    // The end-of-run outputs and the closing messages; returns the exit status. With
    // --checkpoint, the checkpoint of the last step is written first (not after an overflow).
    int finish(const SignalFlag* signal);

    // Writes the checkpoint of the run as it stands after its last step; what went wrong, or
    // nothing.
    std::optional<std::string> write_checkpoint();

    // How the pictures and the film draw: the options' colours, the dye if there is one yet,
    // the colour bar beside the plot.
    PlotExtras picture_extras() const;

private:
    Run(const Options& opt, const Front& front);
    class Checkpoints;

    Options opt_; // the run's own: a resumed run's are its checkpoint's
    Front front_;
    std::unique_ptr<State> s_;
    ProbeColumns probes_;
    std::optional<HistoryCsv> history_;
    std::optional<Measure> measure_;
    std::optional<Dye> dye_; // the dye, for a run whose pictures or film show it
    std::optional<Pictures> pictures_;
    std::optional<VtkOutput> vtk_;
    std::unique_ptr<FilmOutput> film_;
    std::optional<Progress> progress_;
    std::optional<SaveField> save_;
    std::unique_ptr<Checkpoints> checkpoints_;
    std::vector<RunObserver*> observers_; // in the order their end-of-run hooks run
    std::unique_ptr<Stepper> stepper_;
    long long resumes_ = 0;        // times the run went on from a checkpoint
    std::string checkpoint_error_; // the first checkpoint that could not be written
    RunOutcome outcome_;
};

// Open, steps, finish: the exit status of the whole run.
int execute(const Options& opt, const Front& front, const SignalFlag* signal);

} // namespace viruraz::run
