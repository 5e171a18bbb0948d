/*
 * Builds one of the Kit's widgets from the class name an interface file gives and names it with
 * the given object name. An unknown class yields null, and nothing is named.
 */
#include "widgets/OSKKitWidgetFactory.h"

#include "widgets/OSKBezelView.h"
#include "widgets/OSKBezelWindow.h"
#include "widgets/OSKButton.h"
#include "widgets/OSKProgressIndicator.h"
#include "widgets/OSKTableView.h"
#include "widgets/OSKWindow.h"

namespace {

QWidget *make(const QString &className, QWidget *parent)
{
    if (className == QLatin1String("OSKButton"))
        return new OSKButton(QString(), parent);
    if (className == QLatin1String("OSKProgressIndicator"))
        return new OSKProgressIndicator(parent);
    if (className == QLatin1String("OSKTableView"))
        return new OSKTableView(parent);
    if (className == QLatin1String("OSKBezelView"))
        return new OSKBezelView(parent);
    // Windows start with an empty frame and no border, and receive awakeFromNib before being
    // returned, so whatever that does has run before the caller sees the window.
    OSKWindow *window = nullptr;
    if (className == QLatin1String("OSKWindow"))
        window = new OSKWindow(QRectF(), OSKWindow::Borderless, parent);
    else if (className == QLatin1String("OSKBezelWindow"))
        window = new OSKBezelWindow(QRectF(), OSKWindow::Borderless, parent);
    if (window)
        window->awakeFromNib();
    return window;
}

} // namespace

QWidget *OSKCreateKitWidget(const QString &className, QWidget *parent, const QString &name)
{
    QWidget *widget = make(className, parent);
    if (widget)
        widget->setObjectName(name);
    return widget;
}
