// The toolbar's image list imlToolbarIcons: thirteen images by name ("New", "Open", ...,
// "Align Right"), each the platform theme's icon where it has one, otherwise a small picture
// drawn here, so that every button shows what it does on any machine.
#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

namespace viruraz {

// The image names, in the order of the toolbar buttons.
inline constexpr const char* kToolbarImages[] = {
    "New",  "Open",   "Save",      "Print",      "Cut",    "Copy",       "Paste",
    "Bold", "Italic", "Underline", "Align Left", "Center", "Align Right"};

// Icon theme name of an image ("document-new" for "New"), empty for an unknown image.
QString theme_name(const QString& image);

// The drawn picture of an image, used where the theme has none; null for an unknown image.
QIcon drawn_icon(const QString& image);

class ImageList final : public QObject {
public:
    explicit ImageList(QObject* parent);
    QIcon image(const QString& name) const; // null for an unknown name

private:
    QHash<QString, QIcon> images_;
};

} // namespace viruraz
