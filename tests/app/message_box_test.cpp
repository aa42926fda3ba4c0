// The window's message boxes break their text into lines at its blanks and after its Japanese
// commas and full stops only: a Japanese sentence is never cut after some character of a word
// ("存在しま" / "せん。"), a leading blank stays, and every word is kept. The lines are read
// from the box as shown: its label's text laid out at the label's width with its own wrapping.
#include "app/frm_main.hpp"

#include <QApplication>
#include <QLabel>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace viruraz::testing {
namespace {

const QString kNoHelp = QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。 "
                                       "このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。");

// The lines a label shows its text in.
QStringList shown_lines(const QLabel& label) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

TEST(MessageBox, KeepsSentencesWhole) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"no help",
         kNoHelp,
         {QStringLiteral("ﾍﾙﾌﾟの目次を表示できません。"),
          QStringLiteral("このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。")}},
        {"placeholder",
         placeholder_text(QStringLiteral("mnuFileNew")),
         {QStringLiteral(" 'mnuFileNew_Click' のｺｰﾄﾞを追加します。")}},
        {"about", about_text(), {QStringLiteral("ﾊﾞｰｼﾞｮﾝ 1.0.0by Razura")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box =
            message_box(nullptr, {QStringLiteral("Viruraz"), c.text, QMessageBox::Information});
        box->show();
        QApplication::processEvents();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(shown_lines(*label).join(" | ").toStdString(), c.lines.join(" | ").toStdString());
        box->close();
    }
}

// A long Japanese sentence without blanks ends its lines after its commas and its full stop.
TEST(MessageBox, BreaksJapaneseAfterItsCommas) {
    const QString text = QStringLiteral("どの輪も一つ内側の輪より外にあり、最も外側の輪は半径"
                                        "が十分に大きな所にあり、その外側には何もありません。"
                                        "次の文です。");
    const QFont font        = QApplication::font();
    const int width         = QFontMetrics(font).horizontalAdvance(text) / 2;
    const QStringList lines = message_lines(text, font, width).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 1);
    for (const QString& line : lines.mid(0, lines.size() - 1))
        EXPECT_TRUE(line.endsWith(QChar(u'、')) || line.endsWith(QChar(u'。')))
            << line.toStdString();
    EXPECT_EQ(lines.join(QString()), text);
}

// A long text of many words: no line wider than the box allows, nothing lost, a line end of
// the text kept.
TEST(MessageBox, FillsLinesWithWholeWords) {
    const QString text =
        QStringLiteral("/home/user/some/folder/flow.txt: line 12: the field is for a grid of "
                       "nx = 31, ny = 21, but the running grid has nx = 61, ny = 41\nsecond");
    const QFont font        = QApplication::font();
    const QStringList lines = message_lines(text, font, kMessageLineWidth).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 2);
    for (const QString& line : lines.mid(1))
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), kMessageLineWidth)
            << line.toStdString();
    EXPECT_EQ(lines.back(), "second");
    EXPECT_EQ(lines.join(QLatin1Char(' ')), QString(text).replace(QLatin1Char('\n'), ' '));
}

// A word wider than a line (a long path, the escaped bytes a file that is no result file
// begins with) is shown whole: the box grows to its widest line, and a word wider than any
// box is broken into pieces between its characters; no line is cut at the box's edge and no
// character is lost.
TEST(MessageBox, ShowsEveryLineWhole) {
    QString bytes = QStringLiteral("\"");
    for (int k = 0; k < 40; ++k)
        bytes += QStringLiteral("\\x00");
    bytes += QStringLiteral("...\"");
    const QString path = QStringLiteral("/home/user/some-long-folder-name/another-folder/flow.txt");
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"load /dev/zero",
         QStringLiteral("cannot load /dev/zero: line 1: nx in the header is longer than any "
                        "number (1000 characters or more): ")
             + bytes},
        {"a path wider than a line", path + QStringLiteral(": no such file")},
        {"bytes alone", bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box =
            message_box(nullptr, {QStringLiteral("Viruraz"), c.text, QMessageBox::Critical});
        box->show();
        QApplication::processEvents();
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const int width = label->contentsRect().width();
        for (const QString& paragraph : label->text().split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                EXPECT_LE(line.naturalTextWidth(), width)
                    << paragraph.mid(line.textStart(), line.textLength()).toStdString();
            }
            layout.endLayout();
        }
        EXPECT_LE(label->geometry().right(), box->rect().right());
        QString shown = label->text(), given = c.text;
        shown.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        given.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        EXPECT_EQ(shown.toStdString(), given.toStdString());
        box->close();
    }
}

} // namespace
} // namespace viruraz::testing
