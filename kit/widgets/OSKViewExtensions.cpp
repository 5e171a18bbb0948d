/*
 * Prepares the widgets of a loaded interface file before they show. One function empties a plain
 * container of its direct child widgets. The other walks a widget and all its descendants and
 * replaces each non-empty visible text with what the localizer returns for it. Both do nothing on
 * a null widget and keep no state between calls.
 */
#include "widgets/OSKViewExtensions.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

void OSKViewExtensions::clear(QWidget *view)
{
    if (!view)
        return;
    // Subclasses draw or arrange their children themselves, so only the plain holders are emptied.
    const QMetaObject *kind = view->metaObject();
    if (kind != &QWidget::staticMetaObject && kind != &QGroupBox::staticMetaObject)
        return;
    for (;;) {
        // Each pass takes the current first direct child. Re-parenting removes that child from the
        // list, so the loop ends when no child widget is left. Hiding it first keeps it from
        // showing up as a top-level window once it has no parent.
        QWidget *first = view->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (!first)
            break;
        first->hide();
        first->setParent(nullptr);
    }
}

void OSKViewExtensions::localizeTexts(QWidget *root, const Localizer &localized)
{
    if (!root)
        return;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // The root is put first so that its own title and texts are translated as well as its
    // descendants'.
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        if (widget->isWindow() && !widget->windowTitle().isEmpty())
            widget->setWindowTitle(localized(widget->windowTitle()));
        if (!widget->toolTip().isEmpty())
            widget->setToolTip(localized(widget->toolTip()));
        if (!widget->accessibleName().isEmpty())
            widget->setAccessibleName(localized(widget->accessibleName()));
        // At most one of the button text, label text or group box title is translated per widget,
        // checked in that order.
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
            button->setText(localized(button->text()));
        else if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty())
            label->setText(localized(label->text()));
        else if (auto *box = qobject_cast<QGroupBox *>(widget); box && !box->title().isEmpty())
            box->setTitle(localized(box->title()));
    }
}
