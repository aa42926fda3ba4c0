// Toolbar pictures on a 16 × 16 grid, drawn at 16 and 32 pixels so they stay sharp on dense
// screens: a page, a folder, a diskette, a printer, scissors, two pages, a clipboard, the
// letters B, I, U and three sets of lines aligned left, centred and right.
#include "app/toolbar_icons.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace viruraz {

namespace {

struct ImageName {
    const char *image, *theme;
};
constexpr ImageName kThemeNames[] = {{"New", "document-new"},
                                     {"Open", "document-open"},
                                     {"Save", "document-save"},
                                     {"Print", "document-print"},
                                     {"Cut", "edit-cut"},
                                     {"Copy", "edit-copy"},
                                     {"Paste", "edit-paste"},
                                     {"Bold", "format-text-bold"},
                                     {"Italic", "format-text-italic"},
                                     {"Underline", "format-text-underline"},
                                     {"Align Left", "format-justify-left"},
                                     {"Center", "format-justify-center"},
                                     {"Align Right", "format-justify-right"}};

const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);

void page(QPainter& g, QRectF r) {
    const qreal fold = 3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    g.setBrush(kPaper);
    g.drawPath(path);
    g.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    g.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void letter(QPainter& g, const QString& text, bool bold, bool italic, bool underline) {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    g.setFont(font);
    g.drawText(QRectF(0, 0, 16, underline ? 13 : 16), Qt::AlignCenter, text);
    if (underline)
        g.drawLine(QPointF(4, 14.5), QPointF(12, 14.5));
}

// Five lines of text, long and short alternately, aligned by `align` (-1 left, 0 centre,
// +1 right).
void lines(QPainter& g, int align) {
    for (int k = 0; k < 5; ++k) {
        const qreal len  = (k % 2 == 0) ? 12 : 8;
        const qreal left = align < 0 ? 2 : align == 0 ? 8 - len / 2 : 14 - len;
        const qreal y    = 3.5 + 2.5 * k;
        g.drawLine(QPointF(left, y), QPointF(left + len, y));
    }
}

void draw(QPainter& g, const QString& image) {
    g.setPen(QPen(kInk, 1));
    if (image == "New") {
        page(g, QRectF(3.5, 1.5, 9, 13));
    } else if (image == "Open") {
        g.setBrush(QColor(230, 190, 80));
        g.drawPolygon(
            QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
        g.setBrush(QColor(250, 220, 120));
        g.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
    } else if (image == "Save") {
        g.setBrush(QColor(60, 90, 170));
        g.drawRect(QRectF(1.5, 1.5, 13, 13));
        g.setBrush(kPaper);
        g.drawRect(QRectF(4.5, 1.5, 7, 5));
        g.setBrush(QColor(180, 180, 180));
        g.drawRect(QRectF(4.5, 9.5, 7, 5));
    } else if (image == "Print") {
        g.setBrush(kPaper);
        g.drawRect(QRectF(4.5, 1.5, 7, 5));
        g.setBrush(QColor(170, 170, 170));
        g.drawRect(QRectF(1.5, 6.5, 13, 6));
        g.setBrush(kPaper);
        g.drawRect(QRectF(4.5, 10.5, 7, 4));
    } else if (image == "Cut") {
        g.setBrush(Qt::NoBrush);
        g.drawLine(QPointF(5.5, 10), QPointF(11.5, 1.5));
        g.drawLine(QPointF(10.5, 10), QPointF(4.5, 1.5));
        g.setPen(QPen(QColor(190, 30, 30), 1.5));
        g.drawEllipse(QPointF(4.5, 12), 2.3, 2.3);
        g.drawEllipse(QPointF(11.5, 12), 2.3, 2.3);
    } else if (image == "Copy") {
        page(g, QRectF(1.5, 1.5, 8, 10));
        page(g, QRectF(6.5, 4.5, 8, 10));
    } else if (image == "Paste") {
        g.setBrush(QColor(170, 120, 60));
        g.drawRect(QRectF(2.5, 2.5, 11, 12));
        g.setBrush(QColor(200, 200, 200));
        g.drawRect(QRectF(5.5, 1.5, 5, 2));
        page(g, QRectF(5.5, 5.5, 7, 8));
    } else if (image == "Bold") {
        letter(g, QStringLiteral("B"), true, false, false);
    } else if (image == "Italic") {
        letter(g, QStringLiteral("I"), false, true, false);
    } else if (image == "Underline") {
        letter(g, QStringLiteral("U"), false, false, true);
    } else if (image == "Align Left") {
        lines(g, -1);
    } else if (image == "Center") {
        lines(g, 0);
    } else if (image == "Align Right") {
        lines(g, +1);
    }
}

} // namespace

QString theme_name(const QString& image) {
    for (const auto& n : kThemeNames)
        if (image == QLatin1String(n.image))
            return QString::fromLatin1(n.theme);
    return {};
}

QIcon drawn_icon(const QString& image) {
    if (theme_name(image).isEmpty())
        return {};
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter g(&pm);
        g.setRenderHint(QPainter::Antialiasing);
        g.scale(side / 16.0, side / 16.0);
        draw(g, image);
        g.end();
        icon.addPixmap(pm);
    }
    return icon;
}

ImageList::ImageList(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("imlToolbarIcons"));
    for (const char* name : kToolbarImages) {
        const QString image = QString::fromLatin1(name);
        const QString theme = theme_name(image);
        images_.insert(image,
                       QIcon::hasThemeIcon(theme) ? QIcon::fromTheme(theme) : drawn_icon(image));
    }
}

QIcon ImageList::image(const QString& name) const { return images_.value(name); }

} // namespace viruraz
