// The main window: its controls, the load and unload events, the run buttons, the tick of the
// step timer and the frames of the worker, the steering of a run, the result-file commands, the
// menus and the toolbar.
#include "app/frm_main.hpp"

#include "analysis/vorticity.hpp"
#include "app/figures_panel.hpp"
#include "app/film_recorder.hpp"
#include "app/frame_painter.hpp"
#include "app/picture_box.hpp"
#include "app/placement.hpp"
#include "app/toolbar_icons.hpp"
#include "display/display.hpp"
#include "display/plots.hpp"
#include "options/run_options.hpp"
#include "render/plot_png.hpp"
#include "resultfile/resultfile.hpp"
#include "run/checkpoint.hpp"
#include "solver/solver.hpp"
#include "solver/start.hpp"
#include "version.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImageWriter>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <variant>

// The resource that holds the translation is compiled into this library; Qt's initialiser of
// it must be declared outside any namespace.
static void init_translation_resource() { Q_INIT_RESOURCE(viruraz_translations); }

namespace viruraz {

namespace {

constexpr int kToolbarTwips   = 420;
constexpr int kStatusBarTwips = 270;

int px(int twips) { return twips / kTwipsPerPixel; }

// Puts a control at its place in twips and gives it its name.
template <class W> W* put(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(px(left), px(top), px(width), px(height));
    return w;
}

const QString kNoHelp = QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 "
                                       "このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。");

// Toolbar buttons: key, image, and the menu item whose placeholder the button shares (none:
// the button has a message of its own, or a command).
struct ToolbarButton {
    const char *key, *image, *menu_item;
};
constexpr ToolbarButton kToolbarButtons[] = {
    {"新規作成", "New", nullptr},          {"開く", "Open", nullptr},
    {"上書き保存", "Save", "mnuFileSave"}, {"印刷", "Print", "mnuFilePrint"},
    {"切り取り", "Cut", "mnuEditCut"},     {"ｺﾋﾟｰ", "Copy", "mnuEditCopy"},
    {"貼り付け", "Paste", "mnuEditPaste"}, {"太字", "Bold", nullptr},
    {"斜体", "Italic", nullptr},           {"下線", "Underline", nullptr},
    {"左揃え", "Align Left", nullptr},     {"中央揃え", "Center", nullptr},
    {"右揃え", "Align Right", nullptr}};

// Buttons after which the toolbar shows a separator: file, print, clipboard, font, alignment.
bool group_ends(const char* key) {
    const QString k = QString::fromUtf8(key);
    return k == "上書き保存" || k == "印刷" || k == "貼り付け" || k == "下線";
}

std::filesystem::path path_of(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

// The name of a film as the save dialog gave it; a name without an extension is an MP4's.
QString film_name(const QString& name) {
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".mp4") : name;
}

// The kinds of film, as the save dialog offers them: the first is the default.
struct FilmKind {
    const char *filter, *suffix;
};
constexpr FilmKind kFilmKinds[] = {
    {"MP4 (*.mp4)", "mp4"}, {"WebM (*.webm)", "webm"}, {"GIF (*.gif)", "gif"}};

// Why the run fields give no new run, naming the field as its label does and saying what it
// accepts, in the window's language.
QString refusal_message(const options::RunRefusal& r) {
    using options::RunParam;
    using Why         = options::RunRefusal::Why;
    const auto number = [](double x, int digits) { return QString::number(x, 'g', digits); };
    QString field;
    switch (r.param) {
    case RunParam::nx:
        field = QStringLiteral("Nx");
        break;
    case RunParam::ny:
        field = QStringLiteral("Ny");
        break;
    case RunParam::re:
        field = QStringLiteral("Re");
        break;
    case RunParam::dt:
        field = QStringLiteral("dt");
        break;
    case RunParam::steps:
        field = QStringLiteral("Step");
        break;
    case RunParam::gr:
        field = frmMain::tr("The growth ratio (the field below the time)");
        break;
    }
    const QString text = QString::fromStdString(r.text);
    switch (r.why) {
    case Why::not_a_count:
        return frmMain::tr("%1 must be a whole number from %2 to %3 (it is \"%4\").")
            .arg(field)
            .arg(r.lo)
            .arg(r.hi)
            .arg(text);
    case Why::not_positive:
        return frmMain::tr("%1 must be a finite number greater than 0 (it is \"%2\").")
            .arg(field, text);
    case Why::too_small:
        return frmMain::tr("%1 must be a finite number from 1e-300 up (it is \"%2\").")
            .arg(field, text);
    case Why::no_grid:
        return frmMain::tr(
                   "%1 %2 gives no grid of %3 rings: each ring must lie beyond the one before "
                   "and the outer one within a radius of 1e+100.")
            .arg(field, text)
            .arg(r.ny);
    case Why::shrinks:
        return frmMain::tr(
                   "%1 %2 narrows each ring spacing outward, so the %3 rings end %4 diameters "
                   "from the wall: it must be 1 or more (%5 puts the outer ring about %6 "
                   "diameters from the centre).")
            .arg(field, text)
            .arg(r.ny)
            .arg(number(r.outer - 0.5, 3), QString::fromStdString(r.suggested_gr),
                 number(kSuggestedRing, 6));
    case Why::too_far:
        return frmMain::tr(
                   "%1 %2 puts the outer of %3 rings %4 diameters from the centre, beyond the "
                   "%5 a run accepts (%6 puts it about %7 diameters out).")
            .arg(field, text)
            .arg(r.ny)
            .arg(number(r.outer, 3), number(kFarthestRing, 6),
                 QString::fromStdString(r.suggested_gr), number(kSuggestedRing, 6));
    }
    return {};
}

} // namespace

void show_text(QLineEdit& field, const QString& text) {
    field.setText(text);
    field.setCursorPosition(0); // setText leaves the cursor at the end, and the field shows it
}

QString placeholder_text(const QString& item) {
    return QStringLiteral(" '") + item + QStringLiteral("_Click' のｺｰﾄﾞを追加します。");
}

QString button_text(const QString& key) {
    return QStringLiteral(" '") + key + QStringLiteral("' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。");
}

QString about_text() {
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ %1.%2.%3by Razura")
        .arg(kVersionMajor)
        .arg(kVersionMinor)
        .arg(kVersionPatch);
}

void configure_open_dialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog); // so the list below is ours to set
    dialog.setWindowTitle(QStringLiteral("開く"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("すべてのﾌｧｲﾙ (*.*)"));
    // Here "*.*" would hide every name without a dot; the filter keeps its text while the
    // list lets every file through.
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return;
    const auto every_file = [model] { model->setNameFilters({QStringLiteral("*")}); };
    every_file();
    QObject::connect(&dialog, &QFileDialog::filterSelected, model, every_file);
}

void size_file_dialog(QFileDialog& dialog) {
    // Wide enough for the detail view's columns; the size, the type and the date each as wide
    // as their widest entry (a date in a long format is wider than any fixed width), the name
    // taking what is left.
    dialog.resize(860, 520);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        for (int k = 1; k < header->count(); ++k)
            header->setSectionResizeMode(k, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// A word as pieces no wider than kMessageWordWidth, broken between characters (never inside
// a surrogate pair); a word that fits is its own one piece.
static QStringList word_pieces(const QString& word, const QFontMetrics& metrics) {
    QStringList pieces{QString()};
    for (qsizetype k = 0; k < word.size(); ++k) {
        const qsizetype n = word[k].isHighSurrogate() && k + 1 < word.size() ? 2 : 1;
        const QString ch  = word.mid(k, n);
        if (!pieces.back().isEmpty()
            && metrics.horizontalAdvance(pieces.back() + ch) > kMessageWordWidth)
            pieces << QString();
        pieces.back() += ch;
        k += n - 1;
    }
    return pieces;
}

QString message_lines(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // The pieces between the places a line may end, each with what joins it to the piece
        // before on one line: a blank (dropped where the line ends there), or nothing after a
        // Japanese comma or full stop that no blank follows.
        QStringList pieces{QString()};
        QList<bool> after_blank{false};
        for (qsizetype k = 0; k < paragraph.size(); ++k) {
            const QChar c = paragraph[k];
            if (c == QLatin1Char(' ')) {
                pieces << QString();
                after_blank << true;
                continue;
            }
            pieces.back() += c;
            const bool stop = c == QChar(u'、') || c == QChar(u'。');
            if (stop && k + 1 < paragraph.size() && paragraph[k + 1] != QLatin1Char(' ')) {
                pieces << QString();
                after_blank << false;
            }
        }
        QString line;
        bool first = true; // a leading blank: an empty first piece, kept
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const QStringList parts = metrics.horizontalAdvance(pieces[k]) <= kMessageWordWidth
                                          ? QStringList{pieces[k]}
                                          : word_pieces(pieces[k], metrics);
            for (qsizetype p = 0; p < parts.size(); ++p) {
                const QString longer =
                    line + (after_blank[k] ? QStringLiteral(" ") : QString()) + parts[p];
                if (first) {
                    line  = parts[p];
                    first = false;
                } else if (p == 0 && metrics.horizontalAdvance(longer) <= width) {
                    line = longer;
                } else { // the line ends here (a blank there goes), or inside a long word
                    lines << line;
                    line = parts[p];
                }
            }
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<QMessageBox> message_box(QWidget* parent, const Message& m) {
    auto box    = std::make_unique<QMessageBox>(m.icon, m.title, m.text, QMessageBox::Ok, parent);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFont font    = label ? label->font() : box->font();
    const QString shown = message_lines(m.text, font);
    box->setText(shown);
    // A line wider than the box would otherwise be (a long word alone on its line) widens it.
    if (label) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : shown.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        label->setMinimumWidth(widest + 1);
    }
    return box;
}

std::unique_ptr<QFileDialog> file_dialog(QWidget* parent, FileCommand command) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    if (command == FileCommand::save_as) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setWindowTitle(QStringLiteral("名前を付けて保存"));
    } else if (command == FileCommand::film) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setWindowTitle(frmMain::tr("Record a film"));
        QStringList filters;
        for (const FilmKind& k : kFilmKinds)
            filters << QString::fromLatin1(k.filter);
        dialog->setNameFilters(filters);
        dialog->setDefaultSuffix(QString::fromLatin1(kFilmKinds[0].suffix));
        // A name typed without an extension takes the kind chosen in the list.
        QFileDialog* d = dialog.get();
        QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString& filter) {
            for (const FilmKind& k : kFilmKinds)
                if (filter == QString::fromLatin1(k.filter))
                    d->setDefaultSuffix(QString::fromLatin1(k.suffix));
        });
    } else if (command == FileCommand::picture || command == FileCommand::history) {
        const bool picture = command == FileCommand::picture;
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setWindowTitle(picture ? frmMain::tr("Save the picture")
                                       : frmMain::tr("Save the history"));
        dialog->setNameFilter(picture ? frmMain::tr("PNG pictures (*.png)")
                                      : frmMain::tr("CSV tables (*.csv)"));
        dialog->setDefaultSuffix(picture ? QStringLiteral("png") : QStringLiteral("csv"));
    } else {
        configure_open_dialog(*dialog);
    }
    size_file_dialog(*dialog);
    return dialog;
}

std::unique_ptr<QTranslator> japanese_translation() {
    init_translation_resource();
    auto japanese = std::make_unique<QTranslator>();
    if (!japanese->load(QStringLiteral(":/i18n/viruraz_ja.qm")))
        return nullptr;
    return japanese;
}

Seams platform_seams() {
    Seams seams;
    seams.file_name = [](QWidget* parent, FileCommand command) {
        const auto dialog = file_dialog(parent, command);
        if (dialog->exec() != QDialog::Accepted)
            return QString();
        return dialog->selectedFiles().value(0);
    };
    seams.message       = [](QWidget* parent, const Message& m) { message_box(parent, m)->exec(); };
    seams.run_dialog    = [](QDialog& dialog) { return dialog.exec(); };
    seams.end_program   = [] { QCoreApplication::exit(0); };
    seams.picture_width = [](QWidget* parent, int shown) -> std::optional<int> {
        bool ok       = false;
        const int got = QInputDialog::getInt(
            parent, frmMain::tr("Save the picture"),
            frmMain::tr("Width in pixels (%1: as the drawing area shows it)").arg(shown), shown,
            kLeastPictureWidthSaved, kMostPictureWidthSaved, 1, &ok);
        if (!ok)
            return std::nullopt;
        return got;
    };
    return seams;
}

frmMain::frmMain(Seams seams, QWidget* parent)
    : frmMain(options::WindowOptions{}, std::move(seams), parent) {}

frmMain::frmMain(const options::WindowOptions& start, Seams seams, QWidget* parent)
    : QMainWindow(parent), seams_(std::move(seams)), start_(start), s_(std::make_unique<State>()),
      w_(std::make_unique<View>()), surface_(qApp->devicePixelRatio()) {
    const Seams platform = platform_seams();
    if (!seams_.file_name)
        seams_.file_name = platform.file_name;
    if (!seams_.message)
        seams_.message = platform.message;
    if (!seams_.run_dialog)
        seams_.run_dialog = platform.run_dialog;
    if (!seams_.end_program)
        seams_.end_program = platform.end_program;
    if (!seams_.picture_width)
        seams_.picture_width = platform.picture_width;

    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Viruraz"));
    // A Japanese face first, so that kanji and half-width katakana take Japanese shapes.
    QFont face = font();
    face.setFamilies({QStringLiteral("Noto Sans CJK JP"), face.family()});
    face.setPixelSize(12);
    setFont(face);

    auto* client = new QWidget(this); // the area below the menu bar; twips count from here
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    imlToolbarIcons = new ImageList(this);
    build_menus();
    build_toolbar(client);
    build_controls(client);
    sbStatusBar = new QStatusBar(this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setFixedHeight(px(kStatusBarTwips));
    setStatusBar(sbStatusBar);

    // The figures panel lies right of the form, hidden until asked for, so the form's controls
    // keep their places.
    dockFigures = new FiguresPanel(this);
    dockFigures->hide();
    addDockWidget(Qt::RightDockWidgetArea, dockFigures);
    dockFigures->on_plot_chosen([this](Plot plot) { choose_plot(plot); });
    dockFigures->on_new_run([this] { new_run(); });
    dockFigures->on_unpin([this] { unpin_probes(); });
    dockFigures->show_probes(&history_);
    Picture1->set_mouse({[this](QPointF at) { hover_picture(at); }, [this] { leave_picture(); },
                         [this](QPointF at) { pin_probe(at); },
                         [this](QPointF by) { pan_picture(by); },
                         [this](QPointF at, double notches) { zoom_picture(at, notches); },
                         [this] { reset_view(); }, [this] { return probe_marks(); }});
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choose_plot(Plot::vectors);
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            choose_plot(Plot::isobars);
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { timer1_timer(); });

    // While the worker runs, a new frame is looked for more often than frames come (30 a second
    // at auto), so that none waits long; the worker never waits for the window at auto.
    frame_timer_ = new QTimer(this);
    frame_timer_->setInterval(8);
    connect(frame_timer_, &QTimer::timeout, this, [this] { show_frame(); });

    // The keys of the figures panel's pause and step buttons, where no text field takes them.
    key_pause_ = new QShortcut(QKeySequence(Qt::Key_Space), this, [this] { pause_or_resume(); });
    key_step_  = new QShortcut(QKeySequence(Qt::Key_Right), this, [this] { one_step(); });
    key_pause_->setEnabled(false);
    key_step_->setEnabled(false);
    dockFigures->on_steering({[this](int n) { set_steps_per_frame(n); },
                              [this] { pause_or_resume(); }, [this] { one_step(); },
                              [this](double re) { change_re(re); },
                              [this](int n) { change_step_limit(n); }});

    // Where the window stands before the stored placement is applied.
    move(px(165), px(735));
    resize(px(11475), px(9405));
    form_load();
}

frmMain::~frmMain() {
    // A film still recording (the program ended at once) is finished: it plays to its last
    // frame.
    if (recorder_) {
        const FilmRecorder::Ended ended = recorder_->finish();
        if (ended.error)
            qWarning("viruraz: %s", ended.error->c_str());
        recorder_.reset();
    }
    // The run held and both threads ended before anything they read goes.
    worker_.reset();
    painter_.reset();
}

void frmMain::build_controls(QWidget* client) {
    Command1 =
        put(new QPushButton(QStringLiteral("計算開始"), client), "Command1", 120, 600, 1095, 375);
    Command2 =
        put(new QPushButton(QStringLiteral("停　止"), client), "Command2", 120, 1080, 1095, 375);
    Command3 =
        put(new QPushButton(QStringLiteral("終　了"), client), "Command3", 120, 1560, 1095, 375);
    connect(Command1, &QPushButton::clicked, this, [this] { command1_click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { command2_click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { command3_click(); });

    const auto label = [client](const char* name, const char* caption, int left, int top,
                                int width) {
        return put(new QLabel(QString::fromUtf8(caption), client), name, left, top, width, 255);
    };
    const auto field = [client](const char* name, int left, int top, int width) {
        return put(new QLineEdit(client), name, left, top, width, 270);
    };
    Label1 = label("Label1", "Nx=", 120, 2400, 495);
    Text1  = field("Text1", 600, 2400, 735);
    Label2 = label("Label2", "Ny=", 120, 2880, 495);
    Text2  = field("Text2", 600, 2880, 735);
    Label3 = label("Label3", "Re=", 120, 3360, 495);
    Text3  = field("Text3", 600, 3360, 735);
    Label4 = label("Label4", "dt=", 120, 3840, 495);
    Text4  = field("Text4", 600, 3840, 735);
    Label5 = label("Label5", "Step=", 120, 4320, 495);
    {
        // "Step=" is as wide as its label, which ends a pixel inside its field: a little less
        // room between the letters keeps the two apart.
        QFont tight = Label5->font();
        tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.8);
        Label5->setFont(tight);
    }
    Text5 = field("Text5", 600, 4320, 735);
    Text6 = field("Text6", 600, 4800, 975);
    Text7 = field("Text7", 600, 5280, 735);

    Option1 = put(new QRadioButton(client), "Option1", 120, 6120, 1455, 255);
    Option2 = put(new QRadioButton(client), "Option2", 120, 6600, 1215, 255);

    Label6 = label("Label6", "Scale=", 240, 7200, 615);
    Text8  = field("Text8", 840, 7200, 735);
    Label7 = label("Label7", "Xo=", 360, 7560, 495);
    Text9  = field("Text9", 840, 7560, 735);
    Label8 = label("Label8", "Yo=", 360, 7920, 375);
    Text10 = field("Text10", 840, 7920, 735);

    Picture1 = put(new PictureBox(surface_, client), "Picture1", 1680, 600, 9615, 8415);
}

void frmMain::build_menus() {
    const auto menu = [this](const char* name, const char* caption) {
        QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    const auto item = [](QMenu* m, const char* name, const char* caption) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // A menu item that only announces itself.
    const auto placeholder_item = [this, item](QMenu* m, const char* name, const char* caption) {
        QAction* a              = item(m, name, caption);
        const QString item_name = a->objectName();
        connect(a, &QAction::triggered, this, [this, item_name] { placeholder(item_name); });
        return a;
    };
    const auto separator = [](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    menuBar()->setObjectName(QStringLiteral("menuBar"));

    QMenu* file = menu("mnuFile", "ﾌｧｲﾙ(&F)");
    placeholder_item(file, "mnuFileNew", "新規作成(&N)")->setShortcut(QKeySequence("Ctrl+N"));
    connect(item(file, "mnuFileOpen", "開く(&O)..."), &QAction::triggered, this,
            [this] { file_open(); });
    placeholder_item(file, "mnuFileClose", "閉じる(&C)");
    separator(file, "mnuFileBar0");
    placeholder_item(file, "mnuFileSave", "上書き保存(&S)");
    connect(item(file, "mnuFileSaveAs", "名前を付けて保存(&A)..."), &QAction::triggered, this,
            [this] { file_save_as(); });
    placeholder_item(file, "mnuFileSaveAll", "すべて保存(&L)");
    separator(file, "mnuFileBar1");
    placeholder_item(file, "mnuFileProperties", "ﾌﾟﾛﾊﾟﾃｨ(&I)");
    separator(file, "mnuFileBar2");
    connect(item(file, "mnuFilePageSetup", "ﾍﾟｰｼﾞ設定(&U)..."), &QAction::triggered, this,
            [this] { page_setup(); });
    placeholder_item(file, "mnuFilePrintPreview", "印刷ﾌﾟﾚﾋﾞｭｰ(&V)");
    placeholder_item(file, "mnuFilePrint", "印刷(&P)...");
    separator(file, "mnuFileBar3");
    placeholder_item(file, "mnuFileSend", "送信(&D)...");
    separator(file, "mnuFileBar4");
    for (int k = 1; k <= 3; ++k) { // recently used files: never filled, never shown
        QAction* mru = item(file, "mnuFileMRU", "");
        mru->setProperty("index", k);
        mru->setVisible(false);
    }
    separator(file, "mnuFileBar5")->setVisible(false);
    connect(item(file, "mnuFileExit", "終了(&X)"), &QAction::triggered, this, [this] { close(); });

    QMenu* edit = menu("mnuEdit", "編集(&E)");
    placeholder_item(edit, "mnuEditUndo", "元に戻す(&U)");
    separator(edit, "mnuEditBar0");
    placeholder_item(edit, "mnuEditCut", "切り取り(&T)")->setShortcut(QKeySequence("Ctrl+X"));
    placeholder_item(edit, "mnuEditCopy", "ｺﾋﾟｰ(&C)")->setShortcut(QKeySequence("Ctrl+C"));
    placeholder_item(edit, "mnuEditPaste", "貼り付け(&P)")->setShortcut(QKeySequence("Ctrl+V"));
    placeholder_item(edit, "mnuEditPasteSpecial", "形式を選択して貼り付け(&S)...");

    QMenu* view      = menu("mnuView", "表示(&V)");
    mnuViewToolbar   = item(view, "mnuViewToolbar", "ﾂｰﾙ ﾊﾞｰ(&T)");
    mnuViewStatusBar = item(view, "mnuViewStatusBar", "ｽﾃｰﾀｽ ﾊﾞｰ(&B)");
    for (QAction* toggle : {mnuViewToolbar, mnuViewStatusBar}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }
    // The check mark flips on the click; the bar is shown exactly while it is checked.
    connect(mnuViewToolbar, &QAction::triggered, this,
            [this] { tbToolBar->setVisible(mnuViewToolbar->isChecked()); });
    connect(mnuViewStatusBar, &QAction::triggered, this,
            [this] { sbStatusBar->setVisible(mnuViewStatusBar->isChecked()); });
    separator(view, "mnuViewBar0");
    placeholder_item(view, "mnuViewRefresh", "最新の情報に更新(&R)");
    placeholder_item(view, "mnuViewOptions", "ｵﾌﾟｼｮﾝ(&O)...");
    placeholder_item(view, "mnuViewWebBrowser", "WWW ﾌﾞﾗｳｻﾞ(&W)");
    separator(view, "mnuViewBar1");
    mnuViewFigures = item(view, "mnuViewFigures", "図表(&F)");
    mnuViewFigures->setCheckable(true);
    connect(mnuViewFigures, &QAction::triggered, this,
            [this] { show_figures(mnuViewFigures->isChecked()); });
    mnuViewRecord = item(view, "mnuViewRecord", "録画(&M)");
    mnuViewRecord->setCheckable(true);
    mnuViewRecord->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connect(mnuViewRecord, &QAction::triggered, this,
            [this] { record(mnuViewRecord->isChecked()); });
    mnuViewSavePicture = item(view, "mnuViewSavePicture", "画像を保存(&P)...");
    connect(mnuViewSavePicture, &QAction::triggered, this, [this] { save_picture(); });
    mnuViewSaveHistory = item(view, "mnuViewSaveHistory", "履歴を保存(&H)...");
    connect(mnuViewSaveHistory, &QAction::triggered, this, [this] { save_history(); });
    mnuViewColourBar = item(view, "mnuViewColourBar", "カラーバー(&C)");
    mnuViewColourBar->setCheckable(true);
    connect(mnuViewColourBar, &QAction::triggered, this, [this] { redraw_at_rest(); });

    QMenu* help = menu("mnuHelp", "ﾍﾙﾌﾟ(&H)");
    connect(item(help, "mnuHelpContents", "目次(&C)"), &QAction::triggered, this,
            [this] { help_contents(); });
    connect(item(help, "mnuHelpSearchForHelpOn", "ﾄﾋﾟｯｸの検索(&S)..."), &QAction::triggered, this,
            [this] { help_search(); });
    separator(help, "mnuHelpBar0");
    connect(item(help, "mnuHelpAbout", "ﾊﾞｰｼﾞｮﾝ情報(&A)"), &QAction::triggered, this,
            [this] { help_about(); });
}

void frmMain::build_toolbar(QWidget* client) {
    // The toolbar lies over the top of the client area, as the controls' places assume; hiding
    // it moves nothing.
    tbToolBar = new QToolBar(client);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    tbToolBar->setFixedHeight(px(kToolbarTwips));
    tbToolBar->setIconSize(QSize(16, 16));
    auto* top = new QVBoxLayout(client);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(tbToolBar);
    top->addStretch();

    for (const auto& b : kToolbarButtons) {
        const QString key = QString::fromUtf8(b.key);
        QAction* a =
            tbToolBar->addAction(imlToolbarIcons->image(QString::fromLatin1(b.image)), key);
        a->setProperty("key", key);
        a->setToolTip(key);
        connect(a, &QAction::triggered, this, [this, key] { toolbar_button_click(key); });
        if (group_ends(b.key))
            tbToolBar->addSeparator();
    }
}

void frmMain::form_load() {
    bool figures = start_.figures;
    if (const auto store = open_placement_store()) {
        place(*this, read_placement(*store));
        figures = figures || read_figures_shown(*store);
    }

    // The texts of the start's values; without options the defaults: "61", "41", "100",
    // "0.01", "2", "1.155", "4.5", "3500", "4000".
    const Params& p       = start_.prm;
    const ViewParams view = start_.view;
    const auto text       = [](const std::string& t) { return QString::fromStdString(t); };
    show_text(*Text1, text(std::to_string(p.nx)));
    show_text(*Text2, text(std::to_string(p.ny)));
    show_text(*Text3, text(shortest_text(p.re)));
    show_text(*Text4, text(shortest_text(p.dt)));
    show_text(*Text5, text(std::to_string(p.nstep)));
    show_text(*Text6, QStringLiteral("計算開始"));
    show_text(*Text7, text(shortest_text(p.gr)));
    show_text(*Text8, text(shortest_text(view.scale)));
    show_text(*Text9, text(shortest_text(view.xo)));
    show_text(*Text10, text(shortest_text(view.yo)));

    choose_plot(start_.plot);
    Option1->setText(QStringLiteral("速度ベクトル"));
    Option2->setText(QStringLiteral("等圧線"));

    // The run fields are read here only: a run always computes with the texts just written.
    ParamTexts texts;
    texts.text1 = Text1->text().toStdString();
    texts.text2 = Text2->text().toStdString();
    texts.text3 = Text3->text().toStdString();
    texts.text4 = Text4->text().toStdString();
    texts.text5 = Text5->text().toStdString();
    texts.text7 = Text7->text().toStdString();
    Params prm  = params_from(texts);
    prm.spin    = start_.prm.spin; // the rotation has no field: it is the command line's
    prm.kick    = start_.prm.kick;
    assert(!invalid_params(prm)); // the texts above are of checked values
    pace_ = std::max(start_.steps_per_frame, 0);
    set_up_run(prm);
    if (!start_.load.empty())
        open_result(QFile::decodeName(QByteArray::fromStdString(start_.load)));
    if (figures)
        show_figures(true);
}

void frmMain::set_up_run(const Params& prm) {
    // The worker and the stepper step the state they were made with: the worker holds the run
    // at a step boundary and ends its thread before either goes.
    worker_.reset();
    stepper_.reset();
    s_          = start_run(prm);
    s_->threads = start_.threads;
    gr_         = prm.gr;
    history_.clear(); // the probes of the old grid go with it
    dye_       = std::make_unique<WindowDye>(*s_);
    frame_dye_ = std::make_unique<Tracers>(dye_->tracers());
    shown_dye_ = std::make_unique<Tracers>(dye_->tracers());
    if (plot_ == Plot::dye)
        dye_->start();
    stepper_ = std::make_unique<run::Stepper>(
        *s_, std::vector<run::RunObserver*>{dockFigures, &history_, dye_.get()});
    // A change of Re is recorded between the steps it lies between, by whoever owns the state.
    worker_ =
        std::make_unique<RunWorker>(*s_, *stepper_, [this](const State& s, const Steering& c) {
            if (c.re)
                dockFigures->re_changed(s);
        });
    worker_->set_pace(pace_);
    // The dye of each frame is copied with its flow, at the same step.
    worker_->set_frame_extra(
        [this] {
            if (dye_->started())
                *frame_dye_ = dye_->tracers();
        },
        [this] {
            if (dye_->started())
                *shown_dye_ = *frame_dye_;
        });
    shown_grid_ = false; // the frames of this run are drawn on its own grid
    draw_grid(*s_, view_params(), *w_, surface_);
    grid_shown_ = true;
    dockFigures->probes_changed();
    dockFigures->reset(*s_);
    dockFigures->show_steering(pace_, s_->re, s_->nstep);
    show_run_state();
}

void frmMain::new_run() {
    // The fields as typed, each checked as its option would be.
    const auto typed = [](const QLineEdit* field) { return field->text().trimmed().toStdString(); };
    options::RunTexts texts;
    texts.nx        = typed(Text1);
    texts.ny        = typed(Text2);
    texts.re        = typed(Text3);
    texts.dt        = typed(Text4);
    texts.steps     = typed(Text5);
    texts.gr        = typed(Text7);
    const auto read = options::read_run(texts);
    if (const auto* refused = std::get_if<options::RunRefusal>(&read)) {
        show_message(
            {QString::fromLatin1(kAppTitle), refusal_message(*refused), QMessageBox::Warning});
        return;
    }
    const auto& values = std::get<options::RunValues>(read);
    pause(); // the run going stops at a step boundary, its last frame drawn
    finish_film();
    Params prm = values.prm;
    prm.nstep  = int(values.steps);
    prm.spin   = start_.prm.spin; // a new run turns as the command line said
    prm.kick   = start_.prm.kick;
    surface_.clear(); // the old run's picture goes; the new grid is drawn on nothing
    set_up_run(prm);
    show_text(*Text6, QStringLiteral("計算開始"));
    Picture1->update();
}

void frmMain::show_figures(bool shown) {
    mnuViewFigures->setChecked(shown);
    if (shown != dockFigures->isHidden())
        return;
    // With the panel beside it, the form can be made no smaller than its controls and a piece of
    // the picture, or the panel would cover them; without it the window shrinks as it always
    // did.
    QSize form(px(1680) + kLeastPictureWidth, px(600) + kLeastPictureWidth);
    for (const QWidget* control :
         centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control != Picture1 && control != tbToolBar)
            form = form.expandedTo(
                QSize(control->geometry().right() + 1, control->geometry().bottom() + 1));
    centralWidget()->setMinimumSize(shown ? form : QSize(0, 0));
    // The window widens (or narrows) by the panel, so the form keeps its size.
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    key_pause_->setEnabled(shown);
    key_step_->setEnabled(shown);
    if (shown) {
        const int extra = dockFigures->sizeHint().width() + separator;
        dockFigures->show();
        resize(width() + extra, height());
        dockFigures->refresh();
    } else {
        const int extra = dockFigures->width() + separator;
        dockFigures->hide();
        resize(std::max(width() - extra, minimumSizeHint().width()), height());
    }
}

std::optional<Plot> frmMain::chosen_plot() const {
    if (Option1->isChecked())
        return Plot::vectors;
    if (Option2->isChecked())
        return Plot::isobars;
    // Neither option is checked: the plot chosen in the panel, which neither option stands for.
    if (plot_ != Plot::vectors && plot_ != Plot::isobars)
        return plot_;
    return std::nullopt;
}

void frmMain::choose_plot(Plot plot) {
    plot_ = plot;
    if (plot == Plot::dye && dye_)
        dye_->start(); // from the next step on
    if (plot == Plot::vectors && !Option1->isChecked())
        Option1->setChecked(true);
    else if (plot == Plot::isobars && !Option2->isChecked())
        Option2->setChecked(true);
    else if (plot != Plot::vectors && plot != Plot::isobars) {
        for (QRadioButton* option : {Option1, Option2}) { // neither option stands for it
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
    }
    dockFigures->set_plot(plot);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Other windows of the program close first, the latest first.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if (*w != this && (*w)->isVisible())
            (*w)->close();
    Timer1->stop();
    hold_worker(); // nothing is left half-computed
    finish_film();
    if (!isMinimized()) {
        const auto store = open_placement_store();
        Placement at     = placement_of(*this);
        if (!dockFigures->isHidden()) // the form's width, without the panel
            at.width = float(centralWidget()->width() * kTwipsPerPixel);
        write_window_store(*store, at, !dockFigures->isHidden());
        store->sync();
        if (store->status() != QSettings::NoError)
            qWarning("viruraz: the window placement could not be stored in %s",
                     qPrintable(store->fileName()));
    }
    event->accept();
}

void frmMain::command1_click() {
    if (pace_ == 1) {
        Timer1->setInterval(1);
        Timer1->start();
    } else {
        start_worker();
    }
    show_run_state();
}

void frmMain::command2_click() {
    Timer1->stop();
    hold_worker();
    show_text(*Text6, QStringLiteral("計算終了"));
    show_run_state();
}

void frmMain::command3_click() {
    Timer1->stop();
    hold_worker();
    finish_film();
    seams_.end_program();
}

void frmMain::timer1_timer() {
    ++ticks_;
    set_color(*w_);
    // The step limit: once nt has passed nstep, a tick still computes a step but does not
    // count it (nt and t stay) and stops the timer. The figures panel records counted steps.
    const bool past_limit = s_->nt > s_->nstep;
    const StepReport r    = stepper_->step(!past_limit).report;
    if (past_limit)
        Timer1->stop();
    else
        show_text(*Text6, QString::fromStdString(time_text(s_->t)));
    if (r.verdict == Verdict::overflow)
        Timer1->stop();
    show_step(*s_, r);
    if (!Timer1->isActive())
        show_run_state();
}

void frmMain::show_step(const State& s, const StepReport& r) {
    const Tracers* dye = &s == s_.get() ? &dye_->tracers() : shown_dye_.get();
    draw_step(s, r, chosen_plot(), view_params(), extras(dye), *w_, surface_);
    picture_drawn();
}

WindowExtras frmMain::extras(const Tracers* from) const {
    WindowExtras x;
    x.dye = dye_ && dye_->started() ? from : nullptr;
    x.bar = mnuViewColourBar->isChecked();
    return x;
}

void frmMain::picture_drawn() {
    grid_shown_ = false;
    Picture1->update();
    if (recorder_)
        recorder_->add(surface_.image());
    if (cursor_) // the flow under a cursor that stays has changed
        show_cursor_values();
}

// The worker's run goes on for the window until its last frame is drawn: the frame timer stops
// then.
bool frmMain::running() const { return Timer1->isActive() || frame_timer_->isActive(); }

void frmMain::start_worker(bool one_step) {
    if (worker_->running())
        return;
    hold_worker(); // the last frame of the run before, if it was not drawn yet
    // The frames are drawn from a state of the same grid: the grid once, the rest as it is now.
    if (!shown_) {
        shown_   = std::make_unique<State>();
        painter_ = std::make_unique<FramePainter>(surface_.device_pixel_ratio());
    }
    painter_->show(surface_.image()); // a message is printed over the picture as it stands
    State& to = *shown_;
    if (!shown_grid_) {
        static_cast<Geometry&>(to) = static_cast<const Geometry&>(*s_);
        shown_grid_                = true;
    }
    static_cast<Counts&>(to)    = static_cast<const Counts&>(*s_);
    static_cast<Constants&>(to) = static_cast<const Constants&>(*s_);
    static_cast<Flow&>(to)      = static_cast<const Flow&>(*s_);
    pace_clock_.start();
    pace_steps_  = 0;
    pace_frames_ = 0;
    pace_text_.clear();
    run_ended_ = false;
    if (one_step)
        worker_->step_once();
    else
        worker_->go();
    frame_timer_->start();
}

void frmMain::hold_worker() {
    worker_->hold();
    frame_timer_->stop();
    show_frame(true); // the last frame, if the window has not drawn it yet
}

void frmMain::pause() {
    Timer1->stop();
    hold_worker();
    show_run_state();
}

void frmMain::show_frame(bool now) {
    if (!shown_) // the worker never ran
        return;
    if (now)
        painter_->wait();
    // The picture of the frame the painter drew: shown_ still holds that frame.
    if (std::optional<QImage> picture = painter_->take()) {
        surface_.set_image(std::move(*picture));
        show_text(*Text6, QString::fromStdString(time_text(shown_->t)));
        picture_drawn();
    }
    if (painter_->busy()) // shown_ is the painter's: the worker's next frame waits
        return;
    if (const std::optional<FrameInfo> f = worker_->take_frame(*shown_)) {
        ++frames_;
        frame_steps_ += f->steps;
        ++pace_frames_;
        pace_steps_ += f->steps;
        if (f->steps > 0 && now) { // drawn here, at once
            set_color(*w_);
            show_text(*Text6, QString::fromStdString(time_text(shown_->t)));
            show_step(*shown_, *f->last);
        } else if (f->steps > 0) {
            painter_->paint(
                {shown_.get(), *f->last, chosen_plot(), view_params(), extras(shown_dye_.get())});
        }
        if (f->end != RunEnd::going) {
            last_end_  = f->end;
            run_ended_ = true;
        }
    }
    if (const qint64 ms = pace_clock_.elapsed(); ms >= 1000) {
        pace_text_ = tr("%1 steps/s, %2 frames/s")
                         .arg(double(pace_steps_) * 1000 / double(ms), 0, 'f', 0)
                         .arg(double(pace_frames_) * 1000 / double(ms), 0, 'f', 1);
        pace_clock_.restart();
        pace_steps_  = 0;
        pace_frames_ = 0;
        show_run_state();
    }
    if (run_ended_ && !painter_->busy()) { // the run's last picture is shown
        frame_timer_->stop();
        show_run_state();
    }
}

void frmMain::show_run_state() {
    const bool going = running();
    QString text;
    if (going) {
        text = pace_ == 1
                   ? tr("running: one step a tick")
                   : (pace_text_.isEmpty() ? tr("running") : tr("running: %1").arg(pace_text_));
    } else {
        const QString t = QString::number(s_->t, 'f', 2);
        if (s_->nt > s_->nstep)
            text = tr("step limit reached at t = %1: raise it to go on").arg(t);
        else if (pace_ != 1 && last_end_ == RunEnd::overflow)
            text = tr("stopped by overflow at t = %1").arg(t);
        else
            text = tr("paused at t = %1").arg(t);
    }
    dockFigures->show_run_state(going, text);
}

void frmMain::set_steps_per_frame(int n) {
    n = std::max(n, 0);
    if (n == pace_)
        return;
    const bool was_running = running();
    if (was_running)
        pause();
    pace_ = n;
    worker_->set_pace(n);
    dockFigures->show_steering(pace_, s_->re, s_->nstep);
    if (was_running)
        command1_click();
    show_run_state();
}

void frmMain::pause_or_resume() {
    if (running())
        pause();
    else
        command1_click();
}

void frmMain::one_step() {
    pause();
    if (pace_ == 1) {
        timer1_timer();
    } else {
        start_worker(true); // its frame comes as the frames of a run do
    }
    show_run_state();
}

void frmMain::change_re(double re) {
    worker_->steer({re, std::nullopt});              // at once when held, else before the next step
    show_text(*Text3, QString::number(re, 'g', 15)); // the Reynolds number now in force
    dockFigures->show_steering(pace_, re, s_->nstep);
}

void frmMain::change_step_limit(int n) {
    worker_->steer({std::nullopt, n});
    show_text(*Text5, QString::number(n));
    show_run_state();
}

ViewParams frmMain::view_params() const {
    // The view fields are read afresh at every redraw.
    const std::string scale = Text8->text().toStdString(), xo = Text9->text().toStdString(),
                      yo = Text10->text().toStdString();
    return view_params_from(ViewTexts{scale, xo, yo});
}

namespace {

// A view number as its field shows it: Scale to six significant digits, Xo and Yo to whole
// twips (a fifteenth of a pixel), as the shortest text that reads back to that value.
QString scale_text(double scale) {
    return QString::fromStdString(shortest_text(QString::number(scale, 'g', 6).toDouble()));
}
QString twips_text(double twips) {
    return QString::fromStdString(shortest_text(std::round(twips)));
}

// A flow coordinate to three decimals, for the name of a probe and the values' line.
double to_thousandths(double x) {
    const double rounded = std::round(x * 1000) / 1000;
    return rounded == 0 ? 0.0 : rounded; // never "-0"
}
std::string coordinate(double x) { return shortest_text(to_thousandths(x)); }

} // namespace

void frmMain::set_view(const ViewParams& view) {
    show_text(*Text8, scale_text(view.scale));
    show_text(*Text9, twips_text(view.xo));
    show_text(*Text10, twips_text(view.yo));
    redraw_at_rest();
}

void frmMain::zoom_picture(QPointF at, double notches) {
    const ViewParams now = view_params();
    if (now.scale == 0 || !std::isfinite(now.scale))
        return; // every node on one point: nothing to zoom about
    // The factor the field's rounded Scale gives, so the point under the cursor stays put.
    const double scale  = scale_text(now.scale * std::pow(kZoomPerNotch, notches)).toDouble();
    const double factor = scale / now.scale;
    ViewParams next     = zoom_about(now, at.x(), at.y(), factor);
    next.scale          = scale;
    set_view(next);
}

void frmMain::pan_picture(QPointF by) { set_view(pan_by(view_params(), by.x(), by.y())); }

void frmMain::reset_view() { set_view(start_.view); }

void frmMain::redraw_at_rest() {
    Picture1->update(); // the probes' marks move with the view
    if (running())      // the next redraw reads the fields
        return;
    // At rest the run is the window's: no worker steps it.
    if (grid_shown_) {
        surface_.clear();
        draw_grid(*s_, view_params(), *w_, surface_);
        Picture1->update();
        return;
    }
    const std::optional<Plot> plot = chosen_plot();
    if (!plot)
        return;
    set_color(*w_);
    draw_step(*s_, StepReport{}, plot, view_params(), extras(&dye_->tracers()), *w_, surface_);
    picture_drawn();
}

const State* frmMain::readable_state() const {
    if (!worker_ || !worker_->running())
        return s_.get();
    if (shown_ && painter_ && !painter_->busy())
        return shown_.get();
    return nullptr;
}

std::optional<frmMain::CursorValues> frmMain::values_at(QPointF at) const {
    const State* s = readable_state();
    if (!s)
        return std::nullopt;
    // The view as the fields read now, on the grid's extents that the last picture measured.
    View& w = *w_;
    l_init(w, view_params());
    const auto point = flow_point(w, at.x(), at.y());
    if (!point)
        return std::nullopt;
    CursorValues c;
    c.x           = (*point)[0];
    c.y           = (*point)[1];
    const auto pr = make_probe(*s, c.x, c.y);
    if (!pr)
        return c; // inside the cylinder or beyond the outer ring
    c.value = probe(*s, *pr);
    vorticity(*s, *omega_);
    c.omega = probe_node(*omega_, *pr);
    return c;
}

void frmMain::hover_picture(QPointF at) {
    cursor_ = at;
    show_cursor_values();
}

void frmMain::leave_picture() {
    cursor_.reset();
    dockFigures->show_cursor(QString());
}

void frmMain::show_cursor_values() {
    if (!cursor_ || dockFigures->isHidden())
        return;
    const std::optional<CursorValues> c = values_at(*cursor_);
    if (!c)
        return; // the frame is being drawn: the next one shows them
    const auto num = [](double v) { return QString::number(v, 'g', 4); };
    QString text   = QStringLiteral("x = %1, y = %2")
                       .arg(QString::fromStdString(coordinate(c->x)),
                            QString::fromStdString(coordinate(c->y)));
    if (!c->value) {
        const double r = std::hypot(c->x, c->y);
        text += QStringLiteral(": ")
                + (r < std::hypot(s_->x(1, 1), s_->y(1, 1)) ? tr("inside the cylinder")
                                                            : tr("beyond the grid"));
    } else {
        const ProbeValue& v = *c->value;
        text += QStringLiteral("\nu = %1, v = %2, |u| = %3\np = %4, ω = %5")
                    .arg(num(v.u), num(v.v), num(std::hypot(v.u, v.v)), num(v.p), num(c->omega));
    }
    dockFigures->show_cursor(text);
}

void frmMain::pin_probe(QPointF at) {
    if (dockFigures->isHidden())
        return; // the probes are the panel's: a click on the picture alone does nothing
    const State* s = readable_state();
    View& w        = *w_;
    l_init(w, view_params());
    const auto point = flow_point(w, at.x(), at.y());
    if (!s || !point)
        return;
    // The probe stands where its name says, as --probe X,Y would place it; none when that
    // point is not in the flow (the values' line says so).
    const double x = to_thousandths((*point)[0]), y = to_thousandths((*point)[1]);
    auto pr = make_probe(*s, x, y, "x" + shortest_text(x) + "_y" + shortest_text(y));
    if (!pr)
        return;
    history_.pin(std::move(*pr));
    dockFigures->probes_changed();
    Picture1->update();
}

void frmMain::unpin_probes() {
    history_.unpin_all();
    dockFigures->probes_changed();
    Picture1->update();
}

std::vector<QPointF> frmMain::probe_marks() const {
    std::vector<QPointF> marks;
    const std::vector<Probe> probes = history_.probes();
    if (probes.empty())
        return marks;
    View& w = *w_;
    l_init(w, view_params());
    for (const Probe& p : probes)
        marks.emplace_back(w.scl * p.x + w.xoff, w.yoff - w.scl * p.y);
    return marks;
}

QImage frmMain::picture_at(qreal device_pixel_ratio) const {
    QtSurface g(device_pixel_ratio);
    const auto w   = std::make_unique<View>();
    const State& s = *s_;
    if (grid_shown_) {
        draw_grid(s, view_params(), *w, g);
    } else if (const std::optional<Plot> plot = chosen_plot()) {
        set_color(*w);
        draw_step(s, StepReport{}, plot, view_params(), extras(&dye_->tracers()), *w, g);
    }
    return g.image();
}

void frmMain::save_picture() {
    const QString name = seams_.file_name(this, FileCommand::picture);
    if (name.isEmpty())
        return;
    const int shown                = surface_.image().width();
    const std::optional<int> width = seams_.picture_width(this, shown);
    if (!width)
        return;
    // The run stops at a step boundary for a picture drawn afresh, and goes on after it.
    const bool worker_ran = worker_->running();
    if (*width != shown)
        hold_worker();
    const QImage image = *width == shown
                             ? surface_.image()
                             : picture_at(surface_.device_pixel_ratio() * qreal(*width) / shown);
    if (worker_ran && *width != shown)
        start_worker();
    if (const auto error = write_png_file(image, path_of(name).string()))
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The picture could not be saved:") + QLatin1Char('\n')
                          + QString::fromStdString(*error),
                      QMessageBox::Critical});
}

void frmMain::save_history() {
    const QString name = seams_.file_name(this, FileCommand::history);
    if (name.isEmpty())
        return;
    auto file = ReplacingFile::create(path_of(name));
    std::optional<std::string> error;
    if (!file) {
        error = file.error();
    } else {
        file->write(history_.csv());
        error = file->commit();
    }
    if (error) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The history could not be saved:") + QLatin1Char('\n')
                          + QString::fromStdString(*error),
                      QMessageBox::Critical});
    } else if (const std::size_t dropped = history_.dropped(); dropped > 0) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The history holds the last %1 steps; the first %2 are not kept.")
                          .arg(history_.rows())
                          .arg(dropped),
                      QMessageBox::Information});
    }
}

void frmMain::file_open() {
    const QString name = seams_.file_name(this, FileCommand::open);
    if (name.isEmpty())
        return;
    open_result(name);
}

void frmMain::open_result(const QString& name) {
    // The worker's run stops at a step boundary while the file is read, and goes on after it.
    const bool worker_ran = worker_->running();
    hold_worker();
    finish_film(); // the film shows one run
    // A checkpoint of a run (of this grid) is shown from where it stands, its clock and step
    // count, its Reynolds number and time step with it.
    if (run::looks_like_checkpoint(path_of(name))) {
        const auto read = run::read_checkpoint_flow(path_of(name), *s_, gr_);
        if (!read) {
            show_message({QString::fromLatin1(kAppTitle), QString::fromStdString(read.error()),
                          QMessageBox::Critical});
            if (worker_ran)
                start_worker(); // the run goes on as it stood
            return;
        }
        show_text(*Text3, QString::number(s_->re, 'g', 15));
        show_text(*Text4, QString::number(s_->dt, 'g', 15));
        show_text(*Text6, QString::fromStdString(time_text(s_->t)));
        history_.restart();
        dockFigures->reset(*s_);
        dockFigures->show_steering(pace_, s_->re, s_->nstep);
        if (worker_ran)
            start_worker();
        return;
    }
    const Result<double> read = read_result(*s_, path_of(name), nullptr, PipeWriter::dont_wait);
    if (!read) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The result file could not be read:") + QLatin1Char('\n')
                          + QString::fromStdString(read.error()),
                      QMessageBox::Critical});
    } else {
        show_text(*Text3, QString::number(s_->re, 'g', 15)); // the Reynolds number now in force
        history_.restart();
        dockFigures->reset(*s_); // the record starts again from the field read
        dockFigures->show_steering(pace_, s_->re, s_->nstep);
    }
    if (worker_ran)
        start_worker();
}

void frmMain::file_save_as() {
    const QString name = seams_.file_name(this, FileCommand::save_as);
    if (name.isEmpty())
        return;
    // The worker's run stops at a step boundary: the file holds the field of one step.
    const bool worker_ran = worker_->running();
    hold_worker();
    if (const auto error = write_result(*s_, path_of(name))) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The result file could not be written:") + QLatin1Char('\n')
                          + QString::fromStdString(*error),
                      QMessageBox::Critical});
        if (worker_ran)
            start_worker(); // as the timer goes on ticking when a save fails
        return;
    }
    Timer1->stop(); // saving ends a run in progress
    show_run_state();
}

void frmMain::record(bool on) {
    if (on == recording()) {
        mnuViewRecord->setChecked(on);
        return;
    }
    if (!on) {
        finish_film();
        return;
    }
    mnuViewRecord->setChecked(false); // until the film is started
    const QString chosen = seams_.file_name(this, FileCommand::film);
    if (chosen.isEmpty())
        return;
    const QString name = film_name(chosen);
    if (!film::container_of(path_of(name))) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("%1 cannot be recorded: the name of a film must end in .mp4, .webm or "
                         ".gif, which say its kind (MP4, WebM or GIF).")
                          .arg(QDir::toNativeSeparators(name)),
                      QMessageBox::Warning});
        return;
    }
    // The encoder's thread tells of a frame it could not write through the window's own.
    auto started = FilmRecorder::start(path_of(name), surface_.image().size(), [this] {
        QMetaObject::invokeMethod(
            this, [this] { film_failed(); }, Qt::QueuedConnection);
    });
    if (!started) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The film could not be recorded:") + QLatin1Char('\n')
                          + QString::fromStdString(started.error()),
                      QMessageBox::Critical});
        return;
    }
    recorder_ = std::move(*started);
    mnuViewRecord->setChecked(true);
    sbStatusBar->showMessage(tr("Recording %1").arg(QDir::toNativeSeparators(name)));
}

void frmMain::finish_film() {
    if (!recorder_)
        return;
    const std::unique_ptr<FilmRecorder> recorder = std::move(recorder_);
    mnuViewRecord->setChecked(false);
    const FilmRecorder::Ended ended = recorder->finish();
    const QString name              = QString::fromStdString(recorder->shown());
    sbStatusBar->clearMessage();
    if (ended.error) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("The film could not be written, and the recording stopped:")
                          + QLatin1Char('\n') + QString::fromStdString(*ended.error),
                      QMessageBox::Critical});
        return;
    }
    if (ended.frames == 0) {
        show_message({QString::fromLatin1(kAppTitle),
                      tr("Nothing was recorded into %1: the drawing area was not redrawn while "
                         "recording, so no film is written.")
                          .arg(name),
                      QMessageBox::Information});
        return;
    }
    QString done = tr("Film %1: %2 frames, %3 s")
                       .arg(name)
                       .arg(ended.frames)
                       .arg(double(ended.frames) / FilmRecorder::kFps, 0, 'f', 2);
    if (ended.dropped > 0) {
        const QString left_out =
            tr("%1 redraws were left out of the film %2: the encoder could not keep up.")
                .arg(ended.dropped)
                .arg(name);
        done += QStringLiteral("; ") + left_out;
        show_message({QString::fromLatin1(kAppTitle), left_out, QMessageBox::Warning});
    }
    sbStatusBar->showMessage(done);
}

void frmMain::film_failed() {
    if (recorder_) // not finished meanwhile: its error is told as it ends
        finish_film();
}

void frmMain::page_setup() {
    QPrinter printer;
    QPageSetupDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("ﾍﾟｰｼﾞ設定"));
    seams_.run_dialog(dialog); // cancelled or not, nothing is printed
}

void frmMain::help_contents() { show_message({windowTitle(), kNoHelp, QMessageBox::Information}); }

void frmMain::help_search() { show_message({windowTitle(), kNoHelp, QMessageBox::Information}); }

void frmMain::help_about() { show_message({QString::fromLatin1(kAppTitle), about_text()}); }

void frmMain::toolbar_button_click(const QString& key) {
    for (const auto& b : kToolbarButtons) {
        if (key != QString::fromUtf8(b.key))
            continue;
        if (b.menu_item)
            placeholder(QString::fromLatin1(b.menu_item));
        else if (key == QStringLiteral("開く"))
            file_open();
        else
            show_message({QString::fromLatin1(kAppTitle), button_text(key)});
        return;
    }
}

void frmMain::placeholder(const QString& item) {
    show_message({QString::fromLatin1(kAppTitle), placeholder_text(item)});
}

void frmMain::show_message(const Message& m) { seams_.message(this, m); }

} // namespace viruraz
