// Open and Save As through the window: the round trip of a field, cancelled dialogs, and every
// kind of bad file reported in a message box that names the file, with nothing changed.
#include "common/text.hpp"
#include "resultfile/resultfile.hpp"
#include "run/run.hpp"
#include "solver/start.hpp"
#include "window_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <sys/stat.h>

namespace viruraz::testing {
namespace {

// The flow and the counts that Open may replace, to compare before and after.
struct Field {
    int nx, ny;
    double re, rei, t;
    std::vector<double> u, v, p;
};
Field field_of(const State& s) {
    Field f{s.nx, s.ny, s.re, s.rei, s.t, {}, {}, {}};
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            f.u.push_back(s.u(i, j));
            f.v.push_back(s.v(i, j));
            f.p.push_back(s.p(i, j));
        }
    return f;
}
bool operator==(const Field& a, const Field& b) {
    return a.nx == b.nx && a.ny == b.ny && a.re == b.re && a.rei == b.rei && a.t == b.t
           && a.u == b.u && a.v == b.v && a.p == b.p;
}

class ResultFileCommands : public WindowTest {
protected:
    QString folder() const { return QString::fromStdString(dir.path().string()); }
    QString path(const char* name) const { return QString::fromStdString((dir / name).string()); }
    ScratchDir dir;
};

// A checkpoint written by the batch runner's run library after `steps` steps of a run on the
// window's default grid.
void write_checkpoint(const std::filesystem::path& path, long long steps, int nx = 61) {
    run::Options opt;
    opt.steps      = steps;
    opt.prm.nx     = nx;
    opt.quiet      = true;
    opt.checkpoint = path;
    const run::Front quiet{[](const std::string&) {}, stderr, false, ""};
    ASSERT_EQ(run::execute(opt, quiet, nullptr), 0);
}

TEST_F(ResultFileCommands, CheckpointOpensWhereTheRunStandsAndGoesOnAsItWould) {
    write_checkpoint(dir / "run.ck", 30);
    options::WindowOptions start;
    start.prm.nstep = 1000; // the window's step limit lies ahead of the checkpoint's 30 steps
    const auto w    = std::make_unique<frmMain>(start, recording_seams(rec));
    rec.file_name   = path("run.ck");
    w->file_open();
    ASSERT_TRUE(rec.messages.empty());
    EXPECT_EQ(w->state().nt, 30);
    EXPECT_EQ(w->Text6->text(), "0.3");
    // The window's next step is the run's 31st: the previous time level came with the field.
    w->timer1_timer();
    auto twin = start_run(Params{});
    for (int k = 0; k < 31; ++k)
        advance(*twin);
    EXPECT_TRUE(field_of(w->state()) == field_of(*twin));
}

TEST_F(ResultFileCommands, CheckpointOfAnotherGridIsRefusedWithNothingChanged) {
    write_checkpoint(dir / "other.ck", 5, 41);
    auto w             = open_window();
    const Field before = field_of(w->state());
    rec.file_name      = path("other.ck");
    w->file_open();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].text.contains("41 × 41 grid"))
        << rec.messages[0].text.toStdString();
    EXPECT_TRUE(field_of(w->state()) == before);
}

TEST_F(ResultFileCommands, SavedFieldOpensAsItWas) {
    auto w = open_window();
    w->Command1->click();
    w->timer1_timer();
    w->timer1_timer();
    const Field saved = field_of(w->state());
    rec.file_name     = path("flow.txt");
    w->file_save_as();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_FALSE(w->Timer1->isActive()); // saving ends the run
    const std::string text = read_bytes(rec.file_name.toStdString());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2502);
    EXPECT_EQ(text.rfind("61,41,", 0), 0u);

    w->timer1_timer(); // the field moves on
    ASSERT_FALSE(field_of(w->state()) == saved);
    w->file_open();
    EXPECT_TRUE(rec.messages.empty());
    Field opened = field_of(w->state());
    opened.t     = saved.t; // Open keeps the clock
    EXPECT_TRUE(opened == saved);
    EXPECT_EQ(w->state().t, 0.03);
    EXPECT_EQ(w->Text3->text(), "100");
    EXPECT_EQ(rec.asked, (std::vector<FileCommand>{FileCommand::save_as, FileCommand::open}));
}

TEST_F(ResultFileCommands, OpenShowsTheReynoldsNumberNowInForce) {
    auto w        = open_window();
    rec.file_name = path("re50.txt");
    w->file_save_as();
    std::string text = read_bytes(rec.file_name.toStdString());
    const auto comma = text.find_last_of(',', text.find('\r'));
    text.replace(comma + 1, text.find('\r') - comma - 1, "50");
    write_bytes(rec.file_name.toStdString(), text);
    w->file_open();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(w->Text3->text(), "50");
    EXPECT_EQ(w->state().re, 50);
    EXPECT_EQ(w->state().rei, 1.0 / 50);
}

TEST_F(ResultFileCommands, CancelledDialogsDoNothing) {
    auto w = open_window();
    w->Command1->click();
    const Field before = field_of(w->state());
    rec.file_name      = "";
    w->file_open();
    w->file_save_as();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_TRUE(field_of(w->state()) == before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{});
}

// A bad file for Open, and a word its message must hold besides the file's name.
struct BadFile {
    const char* name;
    const char* text; // nullptr: the file is not there
    const char* says;
};
const BadFile kBadFiles[] = {
    {"missing.txt", nullptr, "cannot open"},
    {"empty.txt", "", "header"},
    {"words.txt", "61,41,0,100\r\n0 0 zero\r\n", "node (i = 1, j = 1)"},
    {"short.txt", "61,41,0,100\r\n0 0 0\r\n0 0 0\r\n", "ends after 2"},
    {"other_grid.txt", "31,21,0,100\r\n0 0 0\r\n", "nx = 31, ny = 21"},
    {"zero_re.txt", "61,41,0,0\r\n", "Reynolds"},
    {"nul.bin", "\x00\x01\x02\xff", "line 1"},
};

TEST_F(ResultFileCommands, BadFilesAreReportedAndChangeNothing) {
    auto w = open_window();
    w->timer1_timer();
    const Field before = field_of(w->state());
    for (const auto& b : kBadFiles) {
        SCOPED_TRACE(b.name);
        rec.messages.clear();
        rec.file_name = path(b.name);
        if (b.text)
            write_bytes(
                rec.file_name.toStdString(),
                std::string(b.text, b.name == std::string("nul.bin") ? 4 : std::strlen(b.text)));
        w->file_open();
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].title, "dader");
        EXPECT_EQ(rec.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(rec.messages[0].text.contains(b.name)) << rec.messages[0].text.toStdString();
        EXPECT_TRUE(rec.messages[0].text.contains(b.says)) << rec.messages[0].text.toStdString();
        EXPECT_TRUE(field_of(w->state()) == before);
        EXPECT_EQ(w->Text3->text(), "100");
    }
}

// A pipe that nothing writes into is refused at once instead of being waited on, which would
// leave the window frozen until some program wrote into it.
TEST_F(ResultFileCommands, PipeThatNothingWritesIntoIsRefusedAtOnce) {
    auto w = open_window();
    w->timer1_timer();
    const Field before = field_of(w->state());
    rec.file_name      = path("pipe");
    ASSERT_EQ(::mkfifo(rec.file_name.toStdString().c_str(), 0600), 0);
    w->file_open();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(rec.messages[0].text.contains(path("pipe") + ": nothing writes into this pipe"))
        << rec.messages[0].text.toStdString();
    EXPECT_TRUE(field_of(w->state()) == before);
}

TEST_F(ResultFileCommands, UnwritableTargetsAreReportedAndTheRunGoesOn) {
    auto w = open_window();
    w->Command1->click();
    QDir(folder()).mkdir("folder");
    for (const char* target : {"no_such_folder/flow.txt", "folder"}) {
        SCOPED_TRACE(target);
        rec.messages.clear();
        rec.file_name = path(target);
        w->file_save_as();
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(rec.messages[0].text.contains(target)) << rec.messages[0].text.toStdString();
        EXPECT_TRUE(w->Timer1->isActive()); // nothing saved: the run is not stopped
    }
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("no_such_folder")));
}

TEST_F(ResultFileCommands, FailedSaveLeavesAnExistingFileAsItWas) {
    auto w        = open_window();
    rec.file_name = path("kept.txt");
    write_bytes(rec.file_name.toStdString(), "what was there\n");
    w->state().u(10, 10) = std::numeric_limits<double>::quiet_NaN(); // cannot be saved
    w->file_save_as();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].text.contains("kept.txt"));
    EXPECT_EQ(read_bytes(rec.file_name.toStdString()), "what was there\n");
}

} // namespace
} // namespace viruraz::testing
