// frmMain, the program's one window: the run parameters, the start, stop and exit buttons,
// the drawing area, the step timer, the menu bar, the toolbar and the status bar. It owns the
// simulation state for the whole run. At one step per frame (the start without options), each
// tick of Timer1 advances the flow one step and redraws the chosen plot; at more (or auto) the
// steps run on a worker thread and the window draws the frames it hands over. Controls are
// placed in twips (15 per logical pixel) from the top-left of the area below the menu bar;
// each control's objectName is its name.
#pragma once

#include "analysis/probe.hpp"
#include "app/frame_painter.hpp"
#include "app/run_worker.hpp"
#include "display/plots.hpp"
#include "options/window_options.hpp"
#include "render/qt_surface.hpp"
#include "run/dye.hpp"
#include "run/kept_history.hpp"
#include "run/steps.hpp"
#include "state/state.hpp"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointF>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QDockWidget;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QShortcut;
class QStatusBar;
class QTimer;
class QToolBar;
class QTranslator;

namespace viruraz {

class FiguresPanel;
class FilmRecorder;
class FramePainter;
class ImageList;
class PictureBox;

// A message box as the window would show it.
struct Message {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

enum class FileCommand { open, save_as, film, picture, history };

// Where the window meets the user outside itself; tests replace these.
struct Seams {
    // dlgCommonDialog: the file name chosen for a command (the film's too), empty when cancelled.
    std::function<QString(QWidget* parent, FileCommand)> file_name;
    // Shows a message box (OK button only) and waits for it.
    std::function<void(QWidget* parent, const Message&)> message;
    // Runs a modal dialog and gives its result (page set-up).
    std::function<int(QDialog&)> run_dialog;
    // Ends the program at once, without the unload event.
    std::function<void()> end_program;
    // The width in pixels a saved picture is drawn at, the drawing area's own offered first;
    // nothing when cancelled.
    std::function<std::optional<int>(QWidget* parent, int shown)> picture_width;
};

// The real dialogs, message boxes and program end.
Seams platform_seams();

// The Japanese of the window's own words (the figures panel, its messages), which the program
// carries within it; nothing when it cannot be read. Installed in the application before the
// window is made; without it those words are the English they are written in, as the batch
// runner's.
std::unique_ptr<QTranslator> japanese_translation();

// The least width and height of the picture a window shrunk with the figures panel shows beside
// the form's controls, in pixels.
inline constexpr int kLeastPictureWidth = 200;

// The widths in pixels a saved picture may be drawn at.
inline constexpr int kLeastPictureWidthSaved = 64;
inline constexpr int kMostPictureWidthSaved  = 8192;

// The zoom of one notch of the mouse wheel.
inline constexpr double kZoomPerNotch = 1.25;

// The widest a line of a message box is laid out, in pixels: with its icon and margins the box
// stays narrower than the width beyond which a message box wraps its text itself.
inline constexpr int kMessageLineWidth = 360;

// The widest a single word of a message may be before it is broken between two characters (a
// path or the escaped bytes of a file that is no result file): a box this wide still fits a
// screen of 1024 pixels with its icon and margins.
inline constexpr int kMessageWordWidth = 640;

// A message's text as a box shows it: broken into lines at its blanks and after a Japanese
// comma or full stop only, each line holding as many words as fit in `width` pixels of `font`
// (a longer word alone on its line, and a word wider than kMessageWordWidth broken into pieces
// that fit it); a line break of the text stays. Japanese has no blanks between its words, and a
// box left to wrap a long line breaks it after any character ("存在しま" / "せん。"): its
// author's blanks and its punctuation are where it may break.
QString message_lines(const QString& text, const QFont& font, int width = kMessageLineWidth);

// The message box the platform shows for m, its text laid out by message_lines and the box
// made as wide as its widest line, so that no line is cut at the box's edge.
std::unique_ptr<QMessageBox> message_box(QWidget* parent, const Message& m);

// The open dialog: title "開く", one filter shown as "すべてのﾌｧｲﾙ (*.*)" that lets every file
// through, names without a dot included.
void configure_open_dialog(QFileDialog& dialog);

// Sizes a file dialog so that its columns are readable.
void size_file_dialog(QFileDialog& dialog);

// The dialog of a file command, as dlgCommonDialog shows it: titled, filtered and sized.
std::unique_ptr<QFileDialog> file_dialog(QWidget* parent, FileCommand command);

// Writes a field's text and shows its beginning, as every field of this window does: a text
// longer than its field is cut at the right, never scrolled to its end.
void show_text(QLineEdit& field, const QString& text);

// " 'mnuFileNew_Click' のｺｰﾄﾞを追加します。" for a placeholder menu item.
QString placeholder_text(const QString& item);
// " '太字' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。" for a toolbar button without a command.
QString button_text(const QString& key);
// "ﾊﾞｰｼﾞｮﾝ 1.0.0by Razura".
QString about_text();

// The window's dye: carried after every step once the dye plot has been chosen in the run (a
// run that never shows it pays nothing), on whichever thread steps the run.
class WindowDye final : public run::RunObserver {
public:
    explicit WindowDye(const State& s) : dye_(s) {}
    run::StepAction on_step(const State& s, const run::StepRecord& r) override {
        if (on_.load(std::memory_order_acquire))
            dye_.on_step(s, r);
        return run::StepAction::go_on;
    }
    bool in_checkpoint() const override { return false; } // the window has no checkpoints
    void start() { on_.store(true, std::memory_order_release); }
    bool started() const { return on_.load(std::memory_order_acquire); }
    // The particles: the window's to read only while no worker steps the run.
    const Tracers& tracers() const { return dye_.tracers(); }

private:
    run::Dye dye_;
    std::atomic<bool> on_{false};
};

class frmMain final : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMain(Seams seams = platform_seams(), QWidget* parent = nullptr);
    // Started with the options of a command line: the load event writes their texts into the
    // run and view fields, checks the option of their plot, reads their result file after the
    // set-up and shows the figures panel if asked. The defaults make it the window above.
    explicit frmMain(const options::WindowOptions& start, Seams seams = platform_seams(),
                     QWidget* parent = nullptr);
    ~frmMain() override;

    State& state() { return *s_; }
    const State& state() const { return *s_; }
    const View& view() const { return *w_; }
    const QtSurface& surface() const { return surface_; }
    long ticks() const { return ticks_; }                  // ticks of Timer1 so far
    long frames() const { return frames_; }                // frames of the worker drawn so far
    long long frame_steps() const { return frame_steps_; } // steps those frames brought

    // Commands and events.
    void command1_click();                         // start: enables Timer1 at 1 ms
    void command2_click();                         // stop: disables Timer1, "計算終了"
    void command3_click();                         // exit at once, placement not stored
    void timer1_timer();                           // one step and its display
    void file_open();                              // read a result file
    void file_save_as();                           // write a result file, stop the run
    void page_setup();                             // the printer's page set-up dialog
    void help_contents();                          // help (none: a message says so)
    void help_search();                            // help search (likewise)
    void help_about();                             // program name and version
    void toolbar_button_click(const QString& key); // a toolbar button, by its key
    void placeholder(const QString& item);         // a menu item without a command
    void open_result(const QString& name);         // read a result file, as Open does
    void show_figures(bool shown);                 // the figures panel, shown or hidden
    // 録画: on, a film chosen through the save dialog records every redraw of the drawing
    // area from then on, 25 frames a second; off, it is finished and replaces its file. A new
    // run, Open and closing the window finish it too.
    void record(bool on);
    bool recording() const { return recorder_ != nullptr; }
    // 新しい計算 (the figures panel): a run set up afresh from the run fields as they read now
    // (Nx=, Ny=, Re=, dt=, Step= and the growth ratio), checked as the command line checks
    // them. A value refused is told with its field and what it accepts, and nothing changes;
    // otherwise the run going is stopped first.
    void new_run();

    // Steering the run (the figures panel's controls, the space bar and the right arrow).
    // Steps per frame: 1 is one step per tick of Timer1, on this thread; 0 (auto) or more runs
    // the steps on the worker. A run that goes goes on at the new pace.
    void set_steps_per_frame(int n);
    int steps_per_frame() const { return pace_; }
    bool running() const;          // Timer1 ticks, or the worker runs (to its last frame drawn)
    void pause_or_resume();        // a run that goes stops (Text6 keeps its time), else it starts
    void one_step();               // the run paused, one step
    void change_re(double re);     // Re (> 0) of the next steps
    void change_step_limit(int n); // the step limit of the run
    // Shows the picture the painter finished, if any, and hands it the worker's newest frame;
    // now: waits for the painter and draws the newest frame on this thread.
    void show_frame(bool now = false);
    // The state the worker's frames are copied into and drawn from.
    const State& shown_state() const { return *shown_; }

    // The mouse over the picture (points in twips of the drawing area). The wheel zooms about
    // the point by 1.25 a notch, a drag pans, and both write Scale=, Xo= and Yo= as the new
    // view reads; a reset writes the view the window started with. A run that goes shows the
    // new view at its next redraw; a run at rest is redrawn at once.
    void zoom_picture(QPointF at, double notches);
    void pan_picture(QPointF by);
    void reset_view();
    // With the figures panel shown: the flow's values at the point under the cursor, in the
    // panel; a click pins a probe there, whose v joins the panel's chart and whose u, v and p
    // join the saved history.
    void hover_picture(QPointF at);
    void leave_picture();
    void pin_probe(QPointF at);
    void unpin_probes();
    const run::KeptHistory& history() const { return history_; }
    // The values under the cursor as the panel shows them, or nothing outside the flow.
    struct CursorValues {
        double x = 0, y = 0;             // the flow point
        std::optional<ProbeValue> value; // u, v and p there, nothing outside the flow
        double omega = 0;                // ω there
    };
    std::optional<CursorValues> values_at(QPointF at) const;
    // 画像を保存: the drawing area as a PNG, at its own size or at a width chosen (the same
    // picture drawn finer or coarser). 履歴を保存: the kept history as a CSV.
    void save_picture();
    void save_history();
    // The picture of the drawing area drawn afresh at this device pixel ratio: the plot shown
    // (or the grid before the first step).
    QImage picture_at(qreal device_pixel_ratio) const;

    // The plot drawn at the next redraw: by Option1 / Option2, or vorticity when chosen in
    // the figures panel (both options then clear); nothing when no plot is chosen.
    std::optional<Plot> chosen_plot() const;
    // Chooses the plot drawn at the next redraw; the options and the panel follow.
    void choose_plot(Plot plot);

    // Controls, named as in the window's layout.
    QPushButton *Command1, *Command2, *Command3;        // start, stop, exit
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5; // "Nx=" .. "Step="
    QLabel *Label6, *Label7, *Label8;                   // "Scale=", "Xo=", "Yo="
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5;   // nx, ny, Re, dt, step limit
    QLineEdit* Text6;                                   // status: the time of the step
    QLineEdit* Text7;                                   // growth ratio of the grid spacing
    QLineEdit *Text8, *Text9, *Text10;                  // Scale, Xo, Yo of the view
    QRadioButton *Option1, *Option2;                    // velocity vectors / isobars
    PictureBox* Picture1;                               // drawing area
    QTimer* Timer1;                                     // step timer
    QToolBar* tbToolBar;                                // top, 420 twips
    QStatusBar* sbStatusBar;                            // bottom, 270 twips
    ImageList* imlToolbarIcons;                         // the toolbar's images
    QAction *mnuViewToolbar, *mnuViewStatusBar;         // checked view toggles
    QAction* mnuViewFigures;                            // the figures panel, checked when shown
    QAction* mnuViewRecord;                             // 録画, checked while recording
    QAction* mnuViewSavePicture;                        // 画像を保存: the picture as a PNG
    QAction* mnuViewSaveHistory; // 履歴を保存: the kept history as a CSV
    QAction* mnuViewColourBar; // カラーバー: the plot's colour bar inside the picture, checked
    FiguresPanel* dockFigures; // the figures panel, right of the form

protected:
    void closeEvent(QCloseEvent* event) override; // the unload event

private:
    void build_controls(QWidget* client);
    void build_menus();
    void build_toolbar(QWidget* client);
    void form_load();
    void set_up_run(const Params& prm); // the state, its steps, the grid drawn, the panel reset
    void show_message(const Message& m);
    ViewParams view_params() const;        // Scale, Xo, Yo as the fields read now
    void set_view(const ViewParams& view); // writes Scale=, Xo=, Yo=; a run at rest is redrawn
    void redraw_at_rest();                 // the picture drawn again from the state at rest
    // The state the window may read now: the run's own when no worker steps it, else the
    // copy of the frame shown when the painter is not drawing it; nothing otherwise.
    const State* readable_state() const;
    void show_cursor_values();
    std::vector<QPointF> probe_marks() const; // the pinned probes on the picture, in twips
    // Draws what a step of s left: the verdict's message, or the chosen plot.
    void show_step(const State& s, const StepReport& r);
    // The state handed to the worker: the run goes, or computes one step.
    void start_worker(bool one_step = false);
    void hold_worker(); // the run stopped at a step boundary, its last frame drawn
    void pause();       // Timer1 stopped, the worker held
    void show_run_state();
    // Picture1 shows the surface's new picture, which is the film's next frame if recording.
    void picture_drawn();
    void finish_film(); // the film finished and put in place; how it went is told
    void film_failed(); // a frame could not be written: the recording stops

    Seams seams_;
    options::WindowOptions start_;          // what the load event starts with
    Plot plot_ = Plot::vectors;             // the plot chosen last
    std::unique_ptr<State> s_;              // the simulation state
    std::unique_ptr<run::Stepper> stepper_; // the steps of the run, told to the figures panel
    double gr_ = 0;                         // growth ratio of the grid, read from Text7 at load
    std::unique_ptr<View> w_;               // the display's colour table and fitted view
    QtSurface surface_;                     // Picture1's picture
    long ticks_ = 0;

    int pace_ = 1;                          // steps per frame; 0: auto
    std::unique_ptr<RunWorker> worker_;     // runs the steps when the pace is not 1
    std::unique_ptr<State> shown_;          // the worker's frames are drawn from here
    std::unique_ptr<FramePainter> painter_; // draws them off this thread
    bool shown_grid_ = false;               // shown_ has the grid (it never changes)
    QTimer* frame_timer_;                   // looks for a new frame while the worker runs
    QShortcut *key_pause_, *key_step_;      // space, right arrow: while the panel is shown
    long frames_           = 0;
    long long frame_steps_ = 0;
    RunEnd last_end_       = RunEnd::held; // how the worker's last run ended
    bool run_ended_        = false;        // the worker's run ended; its last picture may come
    QElapsedTimer pace_clock_;             // the pace shown: steps and frames per second
    long long pace_steps_ = 0;
    long pace_frames_     = 0;
    QString pace_text_;
    std::unique_ptr<FilmRecorder> recorder_; // while 録画 is on
    bool grid_shown_ = true;                 // the picture is the grid: no step drawn yet
    run::KeptHistory history_;               // the run's history, with the probes pinned
    std::unique_ptr<Node> omega_ = std::make_unique<Node>(); // ω read under the cursor
    std::optional<QPointF> cursor_;                          // where the cursor is over the picture
    std::unique_ptr<WindowDye> dye_;     // the run's dye, carried once the dye is shown
    std::unique_ptr<Tracers> frame_dye_; // the dye of the worker's frame handed over
    std::unique_ptr<Tracers> shown_dye_; // the dye of the frame in shown_
    // What the plots of the window draw beside the flow: the dye of `from` (the run's own, or
    // the frame's) once it is shown, and the colour bar when asked for.
    WindowExtras extras(const Tracers* from) const;
};

} // namespace viruraz
