// The compiled part of the Python module `viruraz`: a run of the run library, stepped from
// Python, with its fields as NumPy arrays that share the run's storage. The package's
// __init__.py adds what is easier said in Python (the figures as a dict).
//
// A run is opened with the options the batch runner would get, as the texts a command line
// would hold, so that a value is refused with the runner's own message. Steps are taken a few
// at a time without the GIL; between them Python's signal handlers run, so Ctrl-C stops a
// long step() after the step in progress.
#include "analysis/probe.hpp"
#include "analysis/vorticity.hpp"
#include "options/run_options.hpp"
#include "render/offscreen.hpp"
#include "render/plot_png.hpp"
#include "resultfile/resultfile.hpp"
#include "run/run.hpp"
#include "version.hpp"

#include <chrono>
#include <climits>
#include <fmt/format.h>
#include <memory>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>
#include <string>
#include <vector>

namespace py = pybind11;

namespace viruraz::python {

namespace {

// The text of a keyword's value as a command line would hold it: an integer in decimal, a
// float as the shortest text that reads back to it, a text as it is. Anything else (a bool,
// None, a list) is refused naming the keyword.
std::string option_text(const char* name, const py::handle& value) {
    if (py::isinstance<py::bool_>(value) || value.is_none()
        || !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)
             || py::isinstance<py::str>(value)))
        throw py::value_error(
            fmt::format("{} must be a number, not {}", name,
                        std::string(py::str(py::type::of(value).attr("__name__")))));
    if (py::isinstance<py::float_>(value))
        return std::string(py::repr(value));
    return std::string(py::str(value));
}

// Steps of one step() call made without the GIL before Python's signal handlers get their
// turn: a few hundredths of a second, so Ctrl-C is felt at once.
constexpr auto kStretch = std::chrono::milliseconds(50);

// Text in the pictures needs a QGuiApplication: one for the life of the interpreter, made at the
// first picture (on the offscreen platform, unless the program has one already) and never
// destroyed, as Qt's application must outlive everything drawn with it.
void text_needs_a_gui() {
    static const auto* gui = new OffscreenGui;
    (void)gui;
}

// The per-step history of a run, as NumPy arrays grow from it.
struct History {
    std::vector<long long> step;
    std::vector<double> t, err;
    std::vector<int> pressure_sweeps, momentum_sweeps;
    std::vector<double> cd, cl, cd_pressure, cd_friction, cl_pressure, cl_friction, cm;
};

} // namespace

// One run, as the batch runner would make it with --quiet and no outputs: its outputs are the
// calls save(), png() and vtk().
class PyRun {
public:
    // The run of these options, or ValueError with the messages the runner would print.
    explicit PyRun(run::Options opt) {
        opt.quiet = true;
        opt.steps = LLONG_MAX / 2; // the run has no end of its own: step() paces it
        const run::Front front{[this](const std::string& m) { messages_.push_back(m); }, stderr,
                               false, ""};
        auto opened = run::Run::open(opt, front, nullptr);
        if (const int* status = std::get_if<int>(&opened)) {
            std::string all;
            for (const std::string& m : messages_)
                all += (all.empty() ? "" : "\n") + m;
            throw py::value_error(all.empty() ? fmt::format("the run was refused ({})", *status)
                                              : all);
        }
        run_ = std::move(std::get<std::unique_ptr<run::Run>>(opened));
    }

    const State& s() const { return run_->state(); }

    // Steps until n more are made, the run overflows or a Python signal handler raises.
    std::string step(long long n) {
        if (n < 0)
            throw py::value_error(fmt::format("n = {} is not a count of steps (0 or more)", n));
        if (finished_)
            throw std::runtime_error("the run is finished: its outputs are written");
        if (run_->outcome().overflow)
            throw std::runtime_error(fmt::format(
                "the run overflowed at step {} (t = {}): it cannot go on; start a new one",
                run_->outcome().steps_done, time_text(s().t)));
        long long done = 0;
        while (done < n && !run_->outcome().overflow) {
            {
                py::gil_scoped_release unlocked;
                const auto until = std::chrono::steady_clock::now() + kStretch;
                do {
                    run_->advance(1, nullptr);
                    note_step();
                    ++done;
                } while (done < n && !run_->outcome().overflow
                         && std::chrono::steady_clock::now() < until);
            }
            if (PyErr_CheckSignals() != 0)
                throw py::error_already_set();
        }
        return verdict();
    }

    std::string verdict() const {
        const auto& last = run_->outcome().last;
        return last ? verdict_name(last->verdict) : "none";
    }

    // A (ny, nx) read-only view of nodes i = 1..ny, j = 1..nx of a node array, kept alive by
    // the run object `owner`.
    template <class A> py::array view(const A& a, py::handle owner) const {
        const auto row = py::ssize_t(sizeof(double)) * A::nj;
        py::array out(py::dtype::of<double>(), {py::ssize_t(s().ny), py::ssize_t(s().nx)},
                      {row, py::ssize_t(sizeof(double))}, a.row(1) + 1, owner);
        out.attr("setflags")(py::arg("write") = false);
        return out;
    }

    py::array vorticity() const {
        auto w = std::make_unique<Node>();
        viruraz::vorticity(s(), *w);
        py::array_t<double> out({s().ny, s().nx});
        auto o = out.mutable_unchecked<2>();
        for (int i = 1; i <= s().ny; ++i)
            for (int j = 1; j <= s().nx; ++j)
                o(i - 1, j - 1) = (*w)(i, j);
        return out;
    }

    py::dict forces() const {
        const Forces f = viruraz::forces(s());
        py::dict d;
        d["cd"]          = f.cd;
        d["cl"]          = f.cl;
        d["cd_pressure"] = f.cd_pressure;
        d["cd_friction"] = f.cd_friction;
        d["cl_pressure"] = f.cl_pressure;
        d["cl_friction"] = f.cl_friction;
        d["cm"]          = f.cm;
        return d;
    }

    std::string summary_json() const { return run_->measure().summary_json(s(), run_->outcome()); }

    py::dict history() const {
        const auto arr = [](const auto& v) {
            using T = typename std::decay_t<decltype(v)>::value_type;
            return py::array_t<T>(py::ssize_t(v.size()), v.data()); // a copy: the vector grows
        };
        py::dict d;
        d["step"]            = arr(h_.step);
        d["t"]               = arr(h_.t);
        d["err"]             = arr(h_.err);
        d["pressure_sweeps"] = arr(h_.pressure_sweeps);
        d["momentum_sweeps"] = arr(h_.momentum_sweeps);
        d["cd"]              = arr(h_.cd);
        d["cl"]              = arr(h_.cl);
        d["cd_pressure"]     = arr(h_.cd_pressure);
        d["cd_friction"]     = arr(h_.cd_friction);
        d["cl_pressure"]     = arr(h_.cl_pressure);
        d["cl_friction"]     = arr(h_.cl_friction);
        d["cm"]              = arr(h_.cm);
        return d;
    }

    py::dict probe(double x, double y) const {
        const auto pr = make_probe(s(), x, y);
        if (!pr)
            throw py::value_error(pr.error());
        const ProbeValue v = viruraz::probe(s(), *pr);
        py::dict d;
        d["u"] = v.u;
        d["v"] = v.v;
        d["p"] = v.p;
        return d;
    }

    void save(const std::filesystem::path& path) const {
        if (auto e = checked_field("save"); !e.empty())
            throw std::runtime_error(e);
        if (auto e = write_result(s(), path))
            throw std::runtime_error("cannot write " + *e);
    }

    void png(const std::filesystem::path& path, const std::string& plot, double scale, double xo,
             double yo) const {
        const ViewParams view = checked_view(plot, scale, xo, yo);
        text_needs_a_gui();
        if (auto e = write_plot_png(s(), plot_by_name(plot), view, path.string(),
                                    run_->picture_extras()))
            throw std::runtime_error(*e);
    }

    py::bytes png_bytes(const std::string& plot, double scale, double xo, double yo) const {
        const ViewParams view = checked_view(plot, scale, xo, yo);
        text_needs_a_gui();
        const auto bytes = plot_png_bytes(s(), plot_by_name(plot), view, run_->picture_extras());
        if (!bytes)
            throw std::runtime_error(bytes.error());
        return py::bytes(*bytes);
    }

    void vtk(const std::filesystem::path& folder) const {
        if (auto e = checked_field("vtk"); !e.empty())
            throw std::runtime_error(e);
        run::VtkOutput out(folder, 1);
        const long long steps = run_->outcome().steps_done;
        for (auto why : {out.unwritable(), out.targets_unwritable(steps)})
            if (why)
                throw std::runtime_error(*why);
        run::RunOutcome at_this_step;
        at_this_step.steps_done = steps;
        if (auto e = out.on_end(s(), at_this_step))
            throw std::runtime_error(*e);
    }

    // The end of the run: the outputs its options name (a resumed run's are those of the run
    // that wrote the checkpoint) written, the closing messages added to messages.
    void finish() {
        if (finished_)
            throw std::runtime_error("the run is finished already");
        finished_        = true;
        const auto first = messages_.size();
        const int status = run_->finish(nullptr);
        if (status == run::kExitWriteFailed) {
            std::string all;
            for (auto k = first; k < messages_.size(); ++k)
                all += (all.empty() ? "" : "\n") + messages_[k];
            throw std::runtime_error(all);
        }
    }

    long long steps() const { return run_->outcome().steps_done; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    // After each step: the history's row, the forces as the measurements took them.
    void note_step() {
        const auto& o = run_->outcome();
        h_.step.push_back(o.steps_done);
        h_.t.push_back(s().t);
        h_.err.push_back(o.last->err);
        h_.pressure_sweeps.push_back(o.last->itp);
        h_.momentum_sweeps.push_back(o.last->itv);
        const Forces& f = run_->measure().record()->forces().back();
        for (auto [column, value] : {std::pair{&h_.cd, f.cd},
                                     {&h_.cl, f.cl},
                                     {&h_.cd_pressure, f.cd_pressure},
                                     {&h_.cd_friction, f.cd_friction},
                                     {&h_.cl_pressure, f.cl_pressure},
                                     {&h_.cl_friction, f.cl_friction},
                                     {&h_.cm, f.cm}})
            column->push_back(value);
    }

    // Why the field cannot be written (an overflowed run's is not a flow), or "".
    std::string checked_field(const char* what) const {
        if (!run_->outcome().overflow)
            return "";
        return fmt::format("{}: the run overflowed at step {}; its field is not written", what,
                           run_->outcome().steps_done);
    }

    static Plot plot_by_name(const std::string& name) {
        options::ViewTexts texts{name, "1", "0", "0"};
        const auto v = options::convert_view(texts);
        return v->plot;
    }

    // The view of the texts the command line would hold, checked as it checks them.
    static ViewParams checked_view(const std::string& plot, double scale, double xo, double yo) {
        const auto text = [](double v) { return std::string(py::repr(py::float_(v))); };
        const auto v    = options::convert_view({plot, text(scale), text(xo), text(yo)});
        if (!v)
            throw py::value_error(v.error());
        return v->view;
    }

    std::vector<std::string> messages_;
    std::unique_ptr<run::Run> run_;
    History h_;
    bool finished_ = false;
};

namespace {

// The options of a run from keyword arguments named as the command line's options.
run::Options options_of(const py::kwargs& kw, const std::filesystem::path& load = {},
                        const std::filesystem::path& resume = {}) {
    const run::Options d;
    options::RunTexts run                              = options::run_texts(d.prm, d.steps);
    std::string pressure_sweeps                        = std::to_string(d.pressure_sweeps);
    std::string momentum_sweeps                        = std::to_string(d.momentum_sweeps);
    std::string threads                                = std::to_string(d.threads);
    const std::pair<const char*, std::string*> known[] = {
        {"nx", &run.nx},
        {"ny", &run.ny},
        {"re", &run.re},
        {"dt", &run.dt},
        {"gr", &run.gr},
        {"spin", &run.spin},
        {"pressure_sweeps", &pressure_sweeps},
        {"momentum_sweeps", &momentum_sweeps},
        {"threads", &threads},
    };
    run::Options opt;
    for (const auto& [key, value] : kw) {
        const std::string name = py::str(key);
        if (name == "kick") { // a flag: True or False
            run.kick = py::cast<bool>(value);
            if (!resume.empty())
                opt.given.insert("--kick");
            continue;
        }
        std::string* text = nullptr;
        for (const auto& [k, t] : known)
            if (name == k)
                text = t;
        if (text == nullptr)
            throw py::type_error(fmt::format(
                "Run() got an unexpected keyword argument '{}' (it takes nx, ny, re, dt, gr, "
                "spin, kick, pressure_sweeps, momentum_sweeps and threads)",
                name));
        *text = option_text(("--" + name).c_str(), value);
        if (name == "re")
            opt.re_given = true;
        if (!resume.empty())
            opt.given.insert("--" + name);
    }
    const auto values = options::convert_run(run);
    if (!values)
        throw py::value_error(values.error());
    opt.prm = values->prm;
    for (const auto& [option, text, value] :
         {std::tuple{"--pressure-sweeps", &pressure_sweeps, &opt.pressure_sweeps},
          std::tuple{"--momentum-sweeps", &momentum_sweeps, &opt.momentum_sweeps}}) {
        const auto sweeps = options::count_option(option, *text, 1, run::kMostSweeps);
        if (!sweeps)
            throw py::value_error(sweeps.error());
        *value = *sweeps;
    }
    const auto t = options::convert_threads(threads);
    if (!t)
        throw py::value_error(t.error());
    opt.threads = *t;
    opt.load    = load;
    opt.resume  = resume;
    return opt;
}

// The getter of a node array's view: a read-only array of the run's own storage, whose base is
// the run object, so that the run lives as long as any view of it.
template <auto Member> auto field_view() {
    return [](const py::object& self) {
        const PyRun& r = self.cast<const PyRun&>();
        return r.view(r.s().*Member, self);
    };
}

} // namespace

} // namespace viruraz::python

PYBIND11_MODULE(_core, m) {
    using viruraz::State;
    using viruraz::python::field_view;
    using viruraz::python::options_of;
    using viruraz::python::PyRun;
    namespace run         = viruraz::run;
    m.doc()               = "The flow past a circular cylinder, computed step by step.";
    m.attr("__version__") = std::string(viruraz::kVersion);

    py::class_<PyRun>(m, "Run")
        .def(py::init([](const py::kwargs& kw) { return std::make_unique<PyRun>(options_of(kw)); }),
             "A run started from rest with the batch runner's options as keywords: nx, ny, re, "
             "dt, gr, pressure_sweeps, momentum_sweeps, threads")
        .def_static(
            "load",
            [](const std::filesystem::path& path, const py::kwargs& kw) {
                return std::make_unique<PyRun>(options_of(kw, path));
            },
            py::arg("path"), "A run going on from a result file (as --load)")
        .def_static(
            "resume",
            [](const std::filesystem::path& path, const py::kwargs& kw) {
                return std::make_unique<PyRun>(options_of(kw, {}, path));
            },
            py::arg("checkpoint"), "A run going on exactly from a checkpoint (as --resume)")
        .def("step", &PyRun::step, py::arg("n") = 1,
             "Computes n steps; returns the last step's verdict: running, converged or overflow")
        .def("finish", &PyRun::finish,
             "Ends the run: writes the outputs its options name (a resumed run's are its "
             "checkpoint's) and adds the closing messages to messages")
        .def_property_readonly("verdict", &PyRun::verdict)
        .def_property_readonly("u", field_view<&State::u>(), "u at the nodes, (ny, nx)")
        .def_property_readonly("v", field_view<&State::v>(), "v at the nodes, (ny, nx)")
        .def_property_readonly("p", field_view<&State::p>(), "p at the nodes, (ny, nx)")
        .def_property_readonly("x", field_view<&State::x>(), "x of the nodes, (ny, nx)")
        .def_property_readonly("y", field_view<&State::y>(), "y of the nodes, (ny, nx)")
        .def_property_readonly("vorticity", &PyRun::vorticity)
        .def_property_readonly("t", [](const PyRun& r) { return r.s().t; })
        .def_property_readonly("steps", &PyRun::steps)
        .def_property_readonly("nx", [](const PyRun& r) { return r.s().nx; })
        .def_property_readonly("ny", [](const PyRun& r) { return r.s().ny; })
        .def_property_readonly("re", [](const PyRun& r) { return r.s().re; })
        .def_property_readonly("dt", [](const PyRun& r) { return r.s().dt; })
        .def_property_readonly("messages", &PyRun::messages)
        .def("forces", &PyRun::forces)
        .def(
            "summary",
            [](const PyRun& r) {
                return py::module_::import("json").attr("loads")(r.summary_json());
            },
            "The run and its figures as the batch runner's --summary writes them, as a dict")
        .def(
            "figures",
            [](const PyRun& r) {
                const py::object summary =
                    py::module_::import("json").attr("loads")(r.summary_json());
                return py::object(summary["figures"]);
            },
            "The figures so far (St, means, amplitudes, onset, steady figures) with the keys of "
            "the summary's figures; None before the first step")
        .def_property_readonly("history", &PyRun::history)
        .def("probe", &PyRun::probe, py::arg("x"), py::arg("y"))
        .def("save", &PyRun::save, py::arg("path"))
        .def("png", &PyRun::png, py::arg("path"), py::kw_only(), py::arg("plot") = "vectors",
             py::arg("scale") = run::Options{}.view.scale, py::arg("xo") = run::Options{}.view.xo,
             py::arg("yo") = run::Options{}.view.yo)
        .def("png_bytes", &PyRun::png_bytes, py::kw_only(), py::arg("plot") = "vorticity",
             py::arg("scale") = run::Options{}.view.scale, py::arg("xo") = run::Options{}.view.xo,
             py::arg("yo") = run::Options{}.view.yo,
             "The picture png() draws, as the bytes of a PNG file")
        .def("_repr_png_",
             [](const PyRun& r) { // Jupyter shows a run as its vorticity
                 const run::Options d;
                 return r.png_bytes("vorticity", d.view.scale, d.view.xo, d.view.yo);
             })
        .def("__repr__",
             [](const PyRun& r) {
                 return fmt::format("<viruraz.Run {} × {}, Re {:g}, dt {:g}: {} steps, t = {}>",
                                    r.s().nx, r.s().ny, r.s().re, r.s().dt, r.steps(),
                                    viruraz::time_text(r.s().t));
             })
        .def("vtk", &PyRun::vtk, py::arg("folder"));
}
