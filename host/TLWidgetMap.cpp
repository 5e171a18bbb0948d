/*
 * Writes, on request, a text snapshot of every visible top-level window and its visible named
 * children. installIfRequested reads the target file from the environment and connects a SIGUSR1
 * watcher to write. write walks the widget tree and asks describe for one line per widget, and
 * field keeps free text from breaking the line format. Nothing is created when the environment
 * variable is empty, so ordinary runs pay nothing.
 */
#include "TLWidgetMap.h"

#include "system/backends/OSKSignalPipe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSaveFile>
#include <QWidget>

#include <csignal>

namespace {

QString field(QString text)
{
    // Swaps the separator and the newline, so a label "A|B\nC" becomes "A/B C" and each record
    // stays one line.
    return text.replace(QLatin1Char('|'), QLatin1Char('/')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString describe(const QWidget *widget, const QString &name)
{
    // Global coordinates, so a driver can aim a click at a screen point without knowing where the
    // window is placed.
    const QRect frame(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QString text;
    bool checked = false;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        text = button->text();
        checked = button->isChecked();
    } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        text = label->text();
        if (const QVariant image = label->property("statusImage"); image.isValid())
            text += QLatin1Char('/') + image.toString();
    } else if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        // An index below zero means nothing is selected, and the text is then reported empty.
        text = combo->currentIndex() < 0 ? QString() : combo->currentText();
    } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget)) {
        text = spin->text();
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        // A list or table shows how many rows it holds.
        text = view->model() ? QString::number(view->model()->rowCount()) : QString();
    } else if (widget->isWindow()) {
        text = widget->windowTitle();
    }
    // Nine fields, where the eighth is active-window state for windows and keyboard focus for
    // other widgets; only the text goes through field.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9\n")
        .arg(name)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(int(widget->isEnabled()))
        .arg(int(checked))
        .arg(int(widget->isWindow() ? widget->isActiveWindow() : widget->hasFocus()))
        .arg(field(text));
}

} // namespace

void TLWidgetMap::installIfRequested(QObject *parent)
{
    const QString path = qEnvironmentVariable(environmentVariable);
    if (path.isEmpty())
        return;
    // The map is owned by parent, and the signal pipe is owned by the map, so both live as long as
    // parent.
    auto *map = new TLWidgetMap(path, parent);
    auto *signalPipe = new OSKSignalPipe(map);
    signalPipe->watch(SIGUSR1);
    connect(signalPipe, &OSKSignalPipe::received, map, [map] { map->write(); });
}

TLWidgetMap::TLWidgetMap(const QString &path, QObject *parent)
    : QObject(parent)
    , _path(path)
{}

bool TLWidgetMap::write() const
{
    QString lines;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        lines += describe(window, QStringLiteral("window:") + window->objectName());
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // A driver cannot address unnamed widgets, and names starting with qt_ belong to Qt's
            // own children, so both are skipped along with hidden ones.
            if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")) ||
                !widget->isVisible())
                continue;
            lines += describe(widget, widget->objectName());
        }
    }
    // Written whole and then renamed, so that a reader never sees half a map.
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(lines.toUtf8());
    // If the write or the rename fails, commit returns false and the previous map file stays in
    // place.
    return file.commit();
}
