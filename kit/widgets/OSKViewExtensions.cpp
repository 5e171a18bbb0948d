#include "widgets/OSKViewExtensions.h"

#include <QGroupBox>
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
        QWidget *first = view->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (!first)
            break;
        first->hide();
        first->setParent(nullptr);
    }
}
