#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSizeF>
#include <QStringList>
#include <QTableView>
#include <QTimeEdit>
#include <QVariantList>

#include <map>
#include <memory>
#include <optional>

class OSKBundle;
class QMimeData;
class TLConfiguratorModel;
class TLConfiguratorSelectionModel;
class TLPlugInProtocol;
class TLPrefPanePlugInProtocol;

// The pane's schedule editor: the table of schedule entries with its check boxes, sorting, reordering,
// adding and deleting, the registry of the action plug-ins' editors, and the sheet in which one entry is
// created or changed. The pane embeds its view, hands it the schedule and takes it back to save, and
// learns of every change to save through "kOSKConfiguratorHasBeenEditedNotification".
class TLConfigurator : public QObject
{
    Q_OBJECT
    // Outlets of the interface file "Configurator".
    Q_PROPERTY(QWidget *mainView MEMBER _mainView)
    Q_PROPERTY(QTableView *tableView MEMBER _tableView)
    Q_PROPERTY(QPushButton *addButton MEMBER _addButton)
    Q_PROPERTY(QPushButton *deleteButton MEMBER _deleteButton)
    Q_PROPERTY(QPushButton *editButton MEMBER _editButton)
    Q_PROPERTY(QProgressBar *progressMain MEMBER _progressMain)
    Q_PROPERTY(QDialog *editSheet MEMBER _editSheet)
    Q_PROPERTY(QWidget *editCustomView MEMBER _editCustomView)
    Q_PROPERTY(QWidget *blankOptionsView MEMBER _blankOptionsView)
    Q_PROPERTY(QTimeEdit *timeControl MEMBER _timeControl)
    Q_PROPERTY(QCheckBox *activeOnMonday MEMBER _activeOnMonday)
    Q_PROPERTY(QCheckBox *activeOnTuesday MEMBER _activeOnTuesday)
    Q_PROPERTY(QCheckBox *activeOnWednesday MEMBER _activeOnWednesday)
    Q_PROPERTY(QCheckBox *activeOnThursday MEMBER _activeOnThursday)
    Q_PROPERTY(QCheckBox *activeOnFriday MEMBER _activeOnFriday)
    Q_PROPERTY(QCheckBox *activeOnSaturday MEMBER _activeOnSaturday)
    Q_PROPERTY(QCheckBox *activeOnSunday MEMBER _activeOnSunday)
    Q_PROPERTY(QLabel *actionStateEdit MEMBER _actionStateEdit)
    Q_PROPERTY(QCheckBox *startupEdit MEMBER _startupEdit)
    Q_PROPERTY(QCheckBox *wakeUpEdit MEMBER _wakeUpEdit)
    Q_PROPERTY(QComboBox *popUpType MEMBER _popUpType)
    Q_PROPERTY(QProgressBar *progressEdit MEMBER _progressEdit)
    Q_PROPERTY(QPushButton *selectAllButton MEMBER _selectAllButton)
    Q_PROPERTY(QPushButton *saveButton MEMBER _saveButton)
    Q_PROPERTY(QPushButton *cancelButton MEMBER _cancelButton)

public:
    static inline const QString pasteboardType = QStringLiteral("SchedulePasteboard");
    static inline const QString interfaceFileName = QStringLiteral("Configurator");
    static inline const QString sleepPlugIn = QStringLiteral("com.tarnoly.plugin.Sleep");
    static inline const QString wakeUpPlugIn = QStringLiteral("com.tarnoly.plugin.WakeUp");

    static inline const QString isEnabledKey = QStringLiteral("Is Enabled");
    static inline const QString actionTypeKey = QStringLiteral("Action Type");
    static inline const QString actionHourKey = QStringLiteral("Action Hour");
    static inline const QString actionMinuteKey = QStringLiteral("Action Minute");
    static inline const QString actionParametersKey = QStringLiteral("Action Parameters");
    static inline const QString infosColumn = QStringLiteral("Infos");
    static const QStringList dayKeys; // Monday first
    // The table's columns, as they stand from left to right.
    static const QStringList columnIdentifiers;

    // The editor of one action plug-in, with both faces the pane uses.
    struct Editor
    {
        QObject *object = nullptr;
        TLPlugInProtocol *plugIn = nullptr;
        TLPrefPanePlugInProtocol *prefPane = nullptr;
    };

    // Locked, without a schedule, with its interface loaded from the pane bundle; nothing when the
    // interface file cannot be loaded.
    static std::unique_ptr<TLConfigurator> init();
    ~TLConfigurator() override;

    QWidget *configurationView() const;
    void setLocked(bool locked);
    bool isLocked() const { return _locked; }
    // Nothing counts as an empty list; an empty list is given the two starting proposals, and entries
    // whose plug-in has no registered editor are dropped.
    void setScheduleArray(const std::optional<QVariantList> &scheduleArray);
    QVariantList &scheduleArray();

    // The bundle that holds this code: its interface file, texts, images and built-in plug-ins.
    static OSKBundle *paneBundle();
    static QString builtInPlugInsPath();

    // Editor registry.
    void loadModules();
    // Lets every plug-in class of the pane's and the administrator's plug-in folders end its class-wide
    // state, then drops the registry.
    void unloadModules();
    std::optional<Editor> editorForIdentifier(const QString &identifier) const;
    QStringList registeredIdentifiers() const;

    // The table's data source and delegate.
    int numberOfRowsInTableView() const;
    QVariant objectValueForTableColumn(const QString &identifier, int row) const;
    bool shouldEditTableColumn(const QString &, int) const { return false; }
    void setObjectValue(const QVariant &value, const QString &identifier, int row);
    bool selectionShouldChangeInTableView();
    void tableViewSelectionDidChange();
    bool shouldSelectTableColumn(const QString &identifier);
    bool writeRowsToPasteboard(const QList<int> &rows, QMimeData *pasteboard);
    Qt::DropAction validateDrop(int row) const;
    bool acceptDrop(int row);

    void makeColomnCheckBox(const QString &identifier);
    void makeColomnActionCell(const QString &identifier);
    QVariantMap newEmptySchedule() const;
    int numberOfActionInScheduleArrayOfType(const QString &identifier) const;
    // The row selected in the table, or -1.
    int selectedRow() const;

    // The edit sheet.
    void openEditSheetFor(const QVariantMap &entry);
    void resizeEditSheetUsingHeight(double height);
    QSizeF editSheetMinSize() const { return _editSheetMinSize; }
    // Whether the process has sized its first sheet, after which sheets are shorter.
    static bool hasShownFirstSheet();
    bool isEditing() const { return _isEditing; }
    bool isAdding() const { return _isAdding; }

    // Hour and minute as the user's locale writes a time (23:00, 11:00 PM).
    static QString shortTimeFormat();

    // The process-wide order flag of header sorting; tests start from a known state.
    static bool sortOrderFlag();
    static void setSortOrderFlag(bool flag);

public Q_SLOTS:
    void addSchedule();
    void editSchedule();
    void deleteSchedule();
    void selectActionType(QObject *sender);
    void checkboxAction(QObject *sender);
    void checkAllDays();
    void saveSchedule();
    void closeEditSheet();

protected:
    // Keeps a mostly vertical motion of the mouse from starting a drag: it moves the selection instead.
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The system beep sounded for a refused deletion.
    void beeped();

private:
    TLConfigurator();
    bool loadInterface();
    void awakeFromNib();
    void reloadTable();
    void postEdited();
    void setSpinning(QProgressBar *indicator, bool spinning);
    std::optional<Editor> selectedEditor() const;
    QList<QCheckBox *> dayBoxes() const;
    QString localized(const QString &key) const;
    int columnOf(const QString &identifier) const;

    QWidget *_mainView = nullptr;
    QTableView *_tableView = nullptr;
    QPushButton *_addButton = nullptr;
    QPushButton *_deleteButton = nullptr;
    QPushButton *_editButton = nullptr;
    QProgressBar *_progressMain = nullptr;
    QDialog *_editSheet = nullptr;
    QSizeF _editSheetMinSize;
    QWidget *_editCustomView = nullptr;
    QWidget *_blankOptionsView = nullptr;
    QTimeEdit *_timeControl = nullptr;
    QCheckBox *_activeOnMonday = nullptr;
    QCheckBox *_activeOnTuesday = nullptr;
    QCheckBox *_activeOnWednesday = nullptr;
    QCheckBox *_activeOnThursday = nullptr;
    QCheckBox *_activeOnFriday = nullptr;
    QCheckBox *_activeOnSaturday = nullptr;
    QCheckBox *_activeOnSunday = nullptr;
    QLabel *_actionStateEdit = nullptr;
    QCheckBox *_startupEdit = nullptr;
    QCheckBox *_wakeUpEdit = nullptr;
    QComboBox *_popUpType = nullptr;
    QProgressBar *_progressEdit = nullptr;
    QPushButton *_selectAllButton = nullptr;
    QPushButton *_saveButton = nullptr;
    QPushButton *_cancelButton = nullptr;
    bool _isEditing = false;
    bool _isAdding = false;
    bool _locked = true;
    // Identifier to editor; the map's order is the registry's enumeration order.
    std::map<QString, std::unique_ptr<QObject>> _plugins;
    QMap<QString, QString> _pluginNames; // display name to identifier
    std::optional<QVariantList> _scheduleArray;
    qint32 _draggedRow = -1;

    // The interface file's top-level objects, owned here wherever the pane puts the main view; watched,
    // since the pane may delete a window that holds one of them first.
    QList<QPointer<QWidget>> _ownedViews;
    QPointer<QWidget> _holder;
    TLConfiguratorModel *_model = nullptr;
    TLConfiguratorSelectionModel *_selectionModel = nullptr;
    int _editedRow = -1;
    QPointer<QWidget> _viewport;
    QPoint _pressPosition;
    bool _verticalGesture = false;
};
