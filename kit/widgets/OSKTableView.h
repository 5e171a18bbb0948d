#pragma once

#include <QPoint>
#include <QTableView>

#include <memory>

class QDrag;
class QTemporaryDir;

// A table whose rows can be dragged out to a file manager or the desktop as property-list files, one
// schedule entry each. Qt has no promised files (a file the target asks for once it knows where the
// drop lands), and the X Direct Save protocol is understood by few file managers; so the table writes the
// row's property list when the drag starts, into a private folder kept while the table lives, and drags
// that file's address, which every file manager copies. The model gives the row's value under
// PropertyListRole (and optionally a file name under FileNameRole) in column 0.
//
//     table->setModel(scheduleModel);             // answers PropertyListRole with the entry's dictionary
//     table->setDragEnabled(true);                // otherwise a click is an ordinary table click
//
// A press selects the row under it alone; a release without a drag does nothing more; a drag from a
// row that exists drags its file, offered for copying only.
class OSKTableView : public QTableView
{
    Q_OBJECT

public:
    static constexpr int PropertyListRole = Qt::UserRole + 0x504c;
    static constexpr int FileNameRole = PropertyListRole + 1;

    explicit OSKTableView(QWidget *parent = nullptr);
    ~OSKTableView() override;

    // The row under the last press, -1 when none.
    int restoreDragRow() const { return _restoreDragRow; }

    // Writes the row's property list as "<name>.plist" and gives its path; empty when the row has no
    // value or the file cannot be written.
    QString writeFileForRow(int row);

Q_SIGNALS:
    void fileDragStarted(int row, const QString &path);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Runs the drag; a test may stand in for the desktop's drag loop here.
    virtual Qt::DropAction execDrag(QDrag *drag);

private:
    void startFileDrag(int row);

    int _restoreDragRow = -1;
    bool _pressed = false;
    QPoint _pressPosition;
    std::unique_ptr<QTemporaryDir> _dragFolder;
};
