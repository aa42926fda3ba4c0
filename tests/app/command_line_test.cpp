// The window started with a command line: the options become the texts of the fields, the
// set-up computes with them, --load reads its file after the set-up, and bad options are
// refused before any window. Without options the window is the one made with no command line
// at all: the default fields, the vector plot, no figures panel.
#include "app/figures_panel.hpp"
#include "app/picture_box.hpp"
#include "common/process.hpp"
#include "options/window_options.hpp"
#include "resultfile/resultfile.hpp"
#include "solver/solver.hpp"
#include "solver/start.hpp"
#include "window_fixture.hpp"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <string>
#include <vector>

namespace viruraz::testing {
namespace {

// The window's command line parsed; its message on stderr kept.
struct Parsed {
    options::WindowCommandLine cl;
    std::string err;
};

Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "viruraz");
    std::vector<const char*> argv;
    for (const auto& w : words)
        argv.push_back(w.c_str());
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    Parsed p{options::parse_window_command_line(int(argv.size()), argv.data()), {}};
    ::testing::internal::GetCapturedStdout();
    p.err = ::testing::internal::GetCapturedStderr();
    return p;
}

class CommandLine : public WindowTest {
protected:
    std::unique_ptr<frmMain> open_with(const std::vector<std::string>& words) {
        const Parsed p = parse(words);
        EXPECT_TRUE(p.cl.options.has_value()) << p.err;
        return std::make_unique<frmMain>(p.cl.options.value_or(options::WindowOptions{}),
                                         recording_seams(rec));
    }
};

std::vector<QString> field_texts(const frmMain& w) {
    std::vector<QString> texts;
    for (const QLineEdit* t : {w.Text1, w.Text2, w.Text3, w.Text4, w.Text5, w.Text6, w.Text7,
                               w.Text8, w.Text9, w.Text10})
        texts.push_back(t->text());
    return texts;
}

TEST_F(CommandLine, OptionsBecomeTheFieldTextsAndTheSetUpUsesThem) {
    auto w =
        open_with({"--nx",    "31",     "--ny",   "21",      "--re",      "4e1", "--dt", "0.02",
                   "--steps", "50",     "--gr",   "1.2",     "--scale",   "3",   "--xo", "3000",
                   "--yo",    "3500.5", "--plot", "isobars", "--threads", "2"});
    EXPECT_EQ(field_texts(*w), (std::vector<QString>{"31", "21", "40", "0.02", "50", "計算開始",
                                                     "1.2", "3", "3000", "3500.5"}));
    const State& s = w->state();
    EXPECT_EQ(s.nx, 31);
    EXPECT_EQ(s.ny, 21);
    EXPECT_EQ(s.re, 40);
    EXPECT_EQ(s.dt, 0.02);
    EXPECT_EQ(s.nstep, 50);
    EXPECT_EQ(s.nt, 0);
    EXPECT_EQ(s.threads, 2);
    EXPECT_TRUE(w->Option2->isChecked());
    EXPECT_EQ(w->chosen_plot(), Plot::isobars);
    EXPECT_FALSE(w->dockFigures->isVisible());
    EXPECT_TRUE(rec.messages.empty());

    // The step limit is the one given: the run stops once the step count passes it.
    w->state().nt = 50;
    w->Command1->click();
    w->timer1_timer();
    EXPECT_EQ(w->state().nt, 51);
    w->timer1_timer();
    EXPECT_FALSE(w->Timer1->isActive());
}

TEST_F(CommandLine, NoOptionsGiveTheWindowOfEveryStart) {
    const Parsed p = parse({});
    ASSERT_TRUE(p.cl.options);
    EXPECT_EQ(p.cl.exit_status, 0);
    EXPECT_TRUE(p.err.empty());
    const auto with    = std::make_unique<frmMain>(*p.cl.options, recording_seams(rec));
    const auto without = open_window();
    for (const frmMain* w : {with.get(), without.get()}) {
        EXPECT_EQ(field_texts(*w), (std::vector<QString>{"61", "41", "100", "0.01", "2", "計算開始",
                                                         "1.155", "4.5", "3500", "4000"}));
        EXPECT_TRUE(w->Option1->isChecked());
        EXPECT_FALSE(w->Option2->isChecked());
        EXPECT_EQ(w->state().nx, 61);
        EXPECT_EQ(w->state().nstep, 2);
        EXPECT_EQ(w->steps_per_frame(), 1); // each tick one step, on the window's thread
        EXPECT_EQ(w->state().threads, 1);
        EXPECT_FALSE(w->mnuViewFigures->isChecked());
        EXPECT_FALSE(w->dockFigures->isVisible());
    }
    EXPECT_EQ(with->surface().image(), without->surface().image());
    EXPECT_TRUE(store()->allKeys().isEmpty()); // loading writes nothing
}

TEST_F(CommandLine, BadOptionsAreRefusedWithTheOptionAndItsRange) {
    struct Case {
        std::vector<std::string> words;
        std::string said;
    };
    const Case cases[] = {
        {{"--nx", "3"}, "viruraz: --nx must be a whole number from 4 to 299 (it is \"3\")\n"},
        {{"--ny", "501"}, "viruraz: --ny must be a whole number from 4 to 500 (it is \"501\")\n"},
        {{"--re", "0"}, "viruraz: --re must be a finite number greater than 0 (it is \"0\")\n"},
        {{"--dt", "x"}, "viruraz: --dt must be a finite number greater than 0 (it is \"x\")\n"},
        {{"--gr", "-1"}, "viruraz: --gr must be a finite number greater than 0 (it is \"-1\")\n"},
        {{"--steps", "-1"},
         "viruraz: --steps must be a whole number from 0 to 2147483647 (it is \"-1\")\n"},
        {{"--plot", "grid"},
         "viruraz: --plot: unknown plot \"grid\": expected vectors, isobars, vorticity or dye\n"},
        {{"--scale", "inf"}, "viruraz: --scale must be a finite number (it is \"inf\")\n"},
        {{"--yo", "1e400"}, "viruraz: --yo must be a finite number (it is \"1e400\")\n"},
        {{"--load", ""}, "viruraz: --load needs a file name\n"},
        {{"--steps-per-frame", "0"},
         "viruraz: --steps-per-frame must be auto or a whole number "
         "from 1 to 100000 (it is \"0\")\n"},
        {{"--steps-per-frame", "fast"},
         "viruraz: --steps-per-frame must be auto or a whole "
         "number from 1 to 100000 (it is \"fast\")\n"},
        {{"--threads", "65"},
         "viruraz: --threads must be a whole number from 1 to 64 (it is \"65\")\n"},
        {{"--frames", "x"},
         "viruraz: The following arguments were not expected: x --frames\n"
         "Run viruraz --help for the options.\n"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        EXPECT_FALSE(p.cl.options) << c.words[0];
        EXPECT_EQ(p.cl.exit_status, 2) << c.words[0];
        EXPECT_EQ(p.err, c.said);
    }
    for (const char* word : {"--help", "--version"}) {
        const Parsed p = parse({word});
        EXPECT_FALSE(p.cl.options);
        EXPECT_EQ(p.cl.exit_status, 0) << word;
    }
}

// The program refuses a grid and a view it cannot compute or draw before it opens any window:
// exit status 2 and one line that says what would do.
TEST_F(CommandLine, ProgramRefusesAFarOuterRingAndAViewThatCannotDraw) {
    struct Case {
        std::vector<std::string> words;
        std::string said;
    };
    const Case cases[] = {
        {{"--nx", "200", "--ny", "150"},
         "viruraz: --gr = 1.155 puts the outer of 150 rings 6.81e+07 diameters from the centre, "
         "beyond the 10000 a run accepts (--gr 1.0332 puts it about 20 diameters out)\n"},
        {{"--scale", "0"},
         "viruraz: --scale must be a number from 0.01 to 1e+06, or from -1e+06 "
         "to -0.01 to turn the picture round (it is \"0\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const Finished f = run_program(VIRURAZ_PROGRAM, c.words, {}, {}, std::chrono::seconds(60));
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.err, c.said);
        EXPECT_EQ(f.out, "");
    }
}

TEST_F(CommandLine, LoadReadsTheFileAfterTheSetUp) {
    Params prm;
    prm.nx   = 31;
    prm.ny   = 21;
    prm.re   = 60;
    auto s   = start_run(prm);
    s->nstep = 100;
    for (int k = 0; k < 3; ++k)
        advance(*s);
    const ScratchDir dir;
    const auto file = dir / "flow.txt";
    ASSERT_FALSE(write_result(*s, file));

    auto w = open_with({"--nx", "31", "--ny", "21", "--load", file.string()});
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(w->state().t, 0); // as Open, the field is read and the clock kept
    EXPECT_EQ(w->state().re, 60);
    EXPECT_EQ(w->Text3->text(), "60");
    EXPECT_EQ(w->state().u(5, 7), s->u(5, 7));

    // A file that cannot be read is told as Open tells it, and the window stays.
    auto bad = open_with({"--load", (dir / "missing.txt").string()});
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(bad->state().t, 0);
}

TEST_F(CommandLine, PlotChoiceAndOptionsStayInStep) {
    auto w            = open_with({"--plot", "vorticity", "--figures"});
    QComboBox* choice = w->dockFigures->cboPlot;
    EXPECT_FALSE(w->Option1->isChecked());
    EXPECT_FALSE(w->Option2->isChecked());
    EXPECT_EQ(w->chosen_plot(), Plot::vorticity);
    EXPECT_EQ(w->dockFigures->plot(), Plot::vorticity);

    w->Option2->click();
    EXPECT_EQ(w->chosen_plot(), Plot::isobars);
    EXPECT_EQ(w->dockFigures->plot(), Plot::isobars);

    choice->setCurrentIndex(choice->findData(int(Plot::vectors)));
    EXPECT_TRUE(w->Option1->isChecked());
    EXPECT_FALSE(w->Option2->isChecked());
    EXPECT_EQ(w->chosen_plot(), Plot::vectors);

    choice->setCurrentIndex(choice->findData(int(Plot::vorticity)));
    EXPECT_FALSE(w->Option1->isChecked());
    EXPECT_FALSE(w->Option2->isChecked());
    EXPECT_EQ(w->chosen_plot(), Plot::vorticity);

    w->Option1->click();
    EXPECT_EQ(w->dockFigures->plot(), Plot::vectors);
    EXPECT_FALSE(w->Option2->isChecked());
}

TEST_F(CommandLine, FiguresPanelWidensTheWindowAndIsRemembered) {
    {
        auto w = open_window();
        w->show();
        const QRect form    = w->centralWidget()->geometry();
        const QRect picture = w->Picture1->geometry();
        w->mnuViewFigures->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(w->mnuViewFigures->isChecked());
        EXPECT_TRUE(w->dockFigures->isVisible());
        EXPECT_EQ(w->centralWidget()->geometry(), form);
        EXPECT_EQ(w->Picture1->geometry(), picture);
        EXPECT_GT(w->dockFigures->geometry().left(), form.right());
        w->close();
    }
    {
        auto s = store();
        s->beginGroup("Settings");
        EXPECT_EQ(s->value("Figures").toString(), "1");
    }
    auto again = open_window();
    again->show();
    EXPECT_TRUE(again->mnuViewFigures->isChecked());
    EXPECT_TRUE(again->dockFigures->isVisible());
    again->mnuViewFigures->trigger();
    EXPECT_FALSE(again->dockFigures->isVisible());
}

// The same run in the window and in the batch runner: the panel shows the figures that close
// the batch runner's summary line.
TEST_F(CommandLine, PanelFiguresAreTheBatchRunnersFigures) {
    struct Case {
        std::vector<std::string> run;
        int steps;
    };
    const Case cases[] = {{{}, 300},
                          {{"--nx", "31", "--ny", "21", "--re", "20", "--dt", "0.02"}, 400}};
    for (const Case& c : cases) {
        std::vector<std::string> words = c.run;
        words.insert(words.end(), {"--steps", "1000000", "--figures"});
        auto w = open_with(words);
        w->Command1->click();
        w->Timer1->stop(); // the ticks are driven here
        for (int k = 0; k < c.steps; ++k)
            w->timer1_timer();
        w->dockFigures->refresh();
        ASSERT_EQ(w->dockFigures->run_record().steps(), std::size_t(c.steps));
        const std::string line = w->dockFigures->figures_line();
        ASSERT_FALSE(line.empty());

        std::vector<std::string> args = c.run;
        args.insert(args.end(), {"--steps", std::to_string(c.steps), "--quiet"});
        const Finished f = run_program(VIRURAZ_BATCH, args, {}, {}, std::chrono::seconds(120));
        ASSERT_EQ(f.status, 0) << f.err;
        const std::string end = "; " + line + "\n";
        ASSERT_GE(f.err.size(), end.size());
        EXPECT_EQ(f.err.substr(f.err.size() - end.size()), end) << f.err;

        const QString text = w->dockFigures->lblFigures->text();
        EXPECT_TRUE(
            text.contains("Cd = " + QString::number(w->dockFigures->figures().last.cd, 'f', 3)))
            << text.toStdString();
        if (!w->dockFigures->figures().shedding.periodic) {
            EXPECT_TRUE(text.contains(
                QString::fromStdString("St: " + w->dockFigures->figures().shedding.why)))
                << text.toStdString();
        }
    }
}

} // namespace
} // namespace viruraz::testing
