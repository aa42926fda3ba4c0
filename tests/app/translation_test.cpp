// With the program's Japanese translation installed, the figures panel speaks Japanese in every
// state a run puts it in (no step yet, each reason the lift is not periodic yet, periodic,
// steady, nearly steady, a change of Re), and so do its run controls and the window's own
// messages; only the symbols of the figures (Cd, Cl, St, Re, L/D, t) stay as they are. Without the
// translation the words are the English the batch runner uses.
#include "app/figures_panel.hpp"
#include "common/flow_state.hpp"
#include "window_fixture.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTranslator>
#include <functional>
#include <numbers>

namespace viruraz::testing {
namespace {

constexpr double kPi = std::numbers::pi;

// The words of Latin letters in a text other than the symbols of the figures.
QStringList english_words(const QString& text) {
    static const QStringList kSymbols = {"Cd", "Cl", "St", "Re"};
    QStringList words;
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto m = word.globalMatch(text); m.hasNext();) {
        const QString w = m.next().captured();
        if (!kSymbols.contains(w))
            words << w;
    }
    return words;
}

// The Japanese translation installed for the life of the object.
class Japanese {
public:
    Japanese() : t_(japanese_translation()) {
        if (t_)
            QApplication::installTranslator(t_.get());
    }
    ~Japanese() {
        if (t_)
            QApplication::removeTranslator(t_.get());
    }
    bool loaded() const { return t_ != nullptr; }

private:
    std::unique_ptr<QTranslator> t_;
};

// The panel's figures after n steps whose drag is 1.5 and whose lift follows cl(t); with
// re_at > 0, Re is changed to 150 after step re_at.
QString figures_after(int n, const std::function<double(double)>& cl, bool converged = false,
                      int re_at = 0) {
    Params prm;
    prm.nx = 21; // few rays keep the long runs quick
    auto s = grid_state(prm);
    FiguresPanel panel(nullptr);
    panel.reset(*s);
    for (int k = 1; k <= n; ++k) {
        if (k == re_at + 1 && re_at > 0) {
            s->re  = 150;
            s->rei = 1 / s->re;
            panel.re_changed(*s);
        }
        s->nt             = k;
        s->t              = k * s->dt;
        const double lift = cl(s->t);
        lay_flow(*s, [&](double x, double y) {
            return Flow{0, 0, -1.5 * 2 / kPi * x - lift * 2 / kPi * y};
        });
        panel.record(*s, converged);
    }
    panel.refresh();
    return panel.lblFigures->text();
}

TEST(Translation, FiguresPanelSpeaksJapanese) {
    const Japanese japanese;
    ASSERT_TRUE(japanese.loaded());
    const auto wave = [](double amplitude) {
        return [amplitude](double t) { return amplitude * std::sin(2 * kPi * t / 6); };
    };
    struct Case {
        const char* name;
        int steps;
        std::function<double(double)> cl;
        bool converged;
        const char* says; // a Japanese phrase the figures hold
        int re_at = 0;    // Re changed after this step
    };
    const Case cases[] = {
        {"too few steps to smooth", 30, wave(0.3), false, "ステップが足りない"},
        {"the lift within the threshold", 1000, wave(0.01), false, "±0.05 の内"},
        {"too few cycles", 1500, wave(0.3), false, "回、4 回必要"},
        {"cycles that disagree", 4000,
         [](double t) { return 0.05 * std::exp(t / 8) * std::sin(2 * kPi * t / 6); }, false,
         "そろうのは最後の"},
        {"periodic", 4000, wave(0.3), false, "周期、t "},
        {"nearly steady", 400, wave(0), false, "ほぼ定常"},
        {"converged", 400, wave(0), true, "定常（t "},
        {"Re changed, the figures not begun again", 420, wave(0.3), false, "ステップ以内に取り直",
         410},
        {"Re changed, the figures since", 600, wave(0.3), false,
         "からの数値（t = 4.10 で Re を 150", 410},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = figures_after(c.steps, c.cl, c.converged, c.re_at);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_EQ(english_words(text), QStringList()) << text.toStdString();
    }

    // The panel's own controls, before any step.
    FiguresPanel panel(nullptr);
    QStringList shown = {panel.lblFigures->text(), panel.cmdNewRun->text(), panel.btnPause->text(),
                         panel.btnStep->text(), panel.spnStepsPerFrame->specialValueText()};
    for (const QWidget* control : panel.findChildren<QWidget*>())
        shown << control->toolTip();
    for (int k = 0; k < panel.cboSpan->count(); ++k)
        shown << panel.cboSpan->itemText(k);
    for (const QLabel* label : panel.findChildren<QLabel*>())
        shown << label->text();
    for (const QString& text : shown)
        EXPECT_EQ(english_words(text), QStringList()) << text.toStdString();
}

TEST_F(WindowTest, WindowMessagesSpeakJapanese) {
    const Japanese japanese;
    ASSERT_TRUE(japanese.loaded());
    auto w = open_window();
    struct Case {
        QLineEdit* frmMain::*field;
        const char* text;
    };
    const Case cases[] = {{&frmMain::Text1, "3"},      {&frmMain::Text3, "-5"},
                          {&frmMain::Text4, "1e-310"}, {&frmMain::Text7, "0.5"},
                          {&frmMain::Text7, "1e10"},   {&frmMain::Text2, "150"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit* field   = (*w).*c.field;
        const QString kept = field->text();
        field->setText(QString::fromUtf8(c.text));
        rec.messages.clear();
        w->new_run();
        ASSERT_EQ(rec.messages.size(), 1u);
        const QString& text = rec.messages[0].text;
        // The field's own label (Nx, Re, dt ...) is its name in any language.
        QStringList words = english_words(text);
        words.removeAll(QStringLiteral("Nx"));
        words.removeAll(QStringLiteral("Re"));
        words.removeAll(QStringLiteral("dt"));
        EXPECT_EQ(words, QStringList()) << text.toStdString();
        field->setText(kept);
    }

    // The line on the run under the panel's controls: paused, and going at one step a tick.
    w->show_figures(true);
    EXPECT_EQ(english_words(w->dockFigures->lblRun->text()), QStringList())
        << w->dockFigures->lblRun->text().toStdString();
    w->command1_click();
    EXPECT_EQ(english_words(w->dockFigures->lblRun->text()), QStringList())
        << w->dockFigures->lblRun->text().toStdString();
    EXPECT_EQ(english_words(w->dockFigures->btnPause->text()), QStringList());
    w->command2_click();
}

TEST(Translation, WithoutItTheWordsAreEnglish) {
    const QString text = figures_after(30, [](double) { return 0.0; });
    EXPECT_TRUE(text.contains("St: not periodic yet: too few steps to smooth the lift"))
        << text.toStdString();
}

} // namespace
} // namespace viruraz::testing
