// The window's text fields show the beginning of a text longer than themselves, whatever wrote
// it: the load event (from a command line of long numbers), the time of a step in Text6, the
// Reynolds number of a result file in Text3 (Text1 and Text2 hold counts of three digits at
// most). What a field shows is read from its picture: the character at its left edge once drawn.
#include "common/text.hpp"
#include "resultfile/resultfile.hpp"
#include "window_fixture.hpp"

#include <QLineEdit>
#include <cmath>
#include <string>

namespace viruraz::testing {
namespace {

// The place in the text of the character a field shows at its left edge.
int shown_from(QLineEdit* field) {
    field->grab(); // a field finds how far it scrolls its text when it is drawn
    return field->cursorPositionAt(QPoint(4, field->height() / 2));
}

class FieldText : public WindowTest {
protected:
    std::unique_ptr<frmMain> open_long() {
        options::WindowOptions start;
        start.prm.re    = 123.45678901234567;
        start.prm.dt    = 0.0012345678901234567;
        start.prm.gr    = std::nextafter(1.155, 2.0);
        start.prm.nstep = 1234567890;
        start.view      = {std::nextafter(4.5, 5.0), std::nextafter(3500.0, 4000.0),
                           std::nextafter(4000.0, 5000.0)};
        return std::make_unique<frmMain>(start, recording_seams(rec));
    }
    ScratchDir dir;
};

TEST_F(FieldText, EveryFieldShowsTheBeginningOfItsText) {
    auto w = open_long();
    // A time of fifteen digits, as a long run adds up its steps.
    w->state().t = 1.0 / 3 - w->state().dt;
    w->timer1_timer();
    ASSERT_EQ(w->Text6->text(), "0.333333333333333");
    struct Case {
        const char* name;
        QLineEdit* field;
    };
    const Case cases[] = {{"Text3", w->Text3}, {"Text4", w->Text4},  {"Text5", w->Text5},
                          {"Text6", w->Text6}, {"Text7", w->Text7},  {"Text8", w->Text8},
                          {"Text9", w->Text9}, {"Text10", w->Text10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.field->fontMetrics().horizontalAdvance(c.field->text()), c.field->width())
            << "the text fits its field: " << c.field->text().toStdString();
        EXPECT_EQ(shown_from(c.field), 0) << c.field->text().toStdString();
    }

    // The Reynolds number a result file brings.
    const std::string file = (dir / "re.txt").string();
    ASSERT_FALSE(write_result(w->state(), file));
    std::string text = read_bytes(file);
    const auto end   = text.find('\r');
    const auto comma = text.find_last_of(',', end);
    text.replace(comma + 1, end - comma - 1, "98.7654321098765");
    write_bytes(file, text);
    w->open_result(QString::fromStdString(file));
    ASSERT_TRUE(rec.messages.empty()) << rec.messages[0].text.toStdString();
    ASSERT_EQ(w->Text3->text(), "98.7654321098765");
    EXPECT_EQ(shown_from(w->Text3), 0);
}

} // namespace
} // namespace viruraz::testing
