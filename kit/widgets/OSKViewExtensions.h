#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the views of a loaded interface file need before they show: the plain container views emptied of
// exchangeable content, and the texts translated.
class OSKViewExtensions
{
public:
    using Localizer = std::function<QString(const QString &key)>;

    // A plain QWidget or QGroupBox (not a subclass) gives up every child widget, first to last; the
    // children are hidden and left without a parent, to whoever owns them. Other views keep theirs.
    static void clear(QWidget *view);

    // Interface files hold their texts as the keys of the strings files: every non-empty window title,
    // tool tip, accessible name, button title, label and group box title of `root` and its descendants is
    // replaced by what `localized` gives for it.
    static void localizeTexts(QWidget *root, const Localizer &localized);
};
