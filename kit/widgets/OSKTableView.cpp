/*
 * Turns a row drag into a file drag. A press records the row and selects it. A move past the drag
 * distance writes the row's property list into a temporary folder owned by the table, and the
 * file's URL is dragged as a copy. With dragging disabled, every mouse event goes to QTableView,
 * and each press also logs a notice.
 */
#include "widgets/OSKTableView.h"

#include "foundation/OSKPropertyList.h"
#include "system/OSKLog.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The model's name for the file, made safe to use inside the drag folder.
QString fileNameFrom(const QVariant &name)
{
    // "a/b" becomes "a-b.plist", an empty name becomes "Schedule.plist" and ".x" becomes
    // "Schedule.x.plist", so no name carries a slash or makes a hidden file.
    QString base = name.toString();
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.remove(QChar(0));
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base = QStringLiteral("Schedule") + base;
    return base + QStringLiteral(".plist");
}

} // namespace

OSKTableView::OSKTableView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

OSKTableView::~OSKTableView() = default;

QString OSKTableView::writeFileForRow(int row)
{
    if (!model())
        return {};
    const QModelIndex index = model()->index(row, 0);
    const QVariant value = index.data(PropertyListRole);
    if (!value.isValid())
        return {};
    // The folder is made on first use and again only if it stopped being valid. Files written into
    // it remain until the table is destroyed.
    if (!_dragFolder || !_dragFolder->isValid())
        _dragFolder = std::make_unique<QTemporaryDir>();
    if (!_dragFolder->isValid())
        return {};
    QString path = _dragFolder->filePath(fileNameFrom(index.data(FileNameRole)));
    if (!OSKPropertyList::writeFile(value, path, {.atomically = true, .permissions = 0644}))
        return {};
    return path;
}

void OSKTableView::mousePressEvent(QMouseEvent *event)
{
    if (!dragEnabled()) {
        OSKLog("Promised file drag-and-drop is not supported.");
        QTableView::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    _pressPosition = event->position().toPoint();
    _restoreDragRow = rowAt(_pressPosition.y());
    // The base handler is not called, so Qt's own selection and drag start do not compete with
    // this one.
    _pressed = true;
    if (_restoreDragRow >= 0)
        selectRow(_restoreDragRow);
    else
        clearSelection();
}

void OSKTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragEnabled()) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    if (!_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - _pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // The flag is cleared first so that one press starts at most one drag. The row is checked
    // again because the model may have shrunk since the press.
    _pressed = false;
    if (_restoreDragRow >= 0 && model() && _restoreDragRow < model()->rowCount())
        startFileDrag(_restoreDragRow);
}

void OSKTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragEnabled()) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    // The press has selected the row; a click does nothing more.
    _pressed = false;
}

void OSKTableView::startFileDrag(int row)
{
    const QString path = writeFileForRow(row);
    if (path.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // A 16 x 16 file icon whose bottom-left corner lies 28 points left of and 10 below the pointer.
    drag->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));
    drag->setHotSpot(QPoint(28, 16 - 10));
    // Listeners hear of the drag before exec, which blocks for the drag's duration.
    Q_EMIT fileDragStarted(row, path);
    execDrag(drag);
    drag->deleteLater();
}

Qt::DropAction OSKTableView::execDrag(QDrag *drag)
{
    // Copy only: a schedule dragged within the application is not a file operation.
    return drag->exec(Qt::CopyAction);
}
