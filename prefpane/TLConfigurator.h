#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QVariantList>

#include <memory>
#include <optional>

class TLConfiguratorEditSheet;
class TLConfiguratorModel;
class TLConfiguratorSelectionModel;
class TLEditorRegistry;
class TLScheduleList;

// The pane's schedule editor: the owner of the interface file "Configurator", which sets up the table
// over the schedule list, its add, edit and delete buttons and its lock, and runs the edit sheet. The pane
// embeds its view, hands it the schedule and takes it back to save, and learns of every change to save
// through "kOSKConfiguratorHasBeenEditedNotification".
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
    Q_PROPERTY(QCheckBox *alertEdit MEMBER _alertEdit)
    Q_PROPERTY(QSpinBox *alertDelayEdit MEMBER _alertDelayEdit)
    Q_PROPERTY(QComboBox *popUpType MEMBER _popUpType)
    Q_PROPERTY(QProgressBar *progressEdit MEMBER _progressEdit)
    Q_PROPERTY(QPushButton *selectAllButton MEMBER _selectAllButton)
    Q_PROPERTY(QPushButton *saveButton MEMBER _saveButton)
    Q_PROPERTY(QPushButton *cancelButton MEMBER _cancelButton)

public:
    static inline const QString interfaceFileName = QStringLiteral("Configurator");

    // Locked, without a schedule, with its interface loaded from the pane bundle; nothing when the
    // interface file cannot be loaded.
    static std::unique_ptr<TLConfigurator> init();
    ~TLConfigurator() override;

    QWidget *configurationView() const;
    // The table and its buttons in the order Tab visits them.
    QList<QWidget *> focusChain() const;
    void setLocked(bool locked);
    bool isLocked() const;
    // Nothing counts as an empty list; an empty list is given the two starting proposals, and entries
    // whose plug-in has no registered editor are dropped.
    void setScheduleArray(const std::optional<QVariantList> &scheduleArray);
    const QVariantList &scheduleArray() const;

    TLScheduleList &scheduleList() const;
    TLEditorRegistry &registry() const { return *_registry; }
    TLConfiguratorEditSheet &sheetController() const { return *_sheet; }
    // The row selected in the table, or -1.
    int selectedRow() const;

public Q_SLOTS:
    void addSchedule();
    void editSchedule();
    void deleteSchedule();

Q_SIGNALS:
    // The system beep sounded for a refused deletion.
    void beeped();

private:
    TLConfigurator();
    bool loadInterface();
    void awakeFromNib();
    void setUpTable();
    void setUpKeyboard();
    void tableViewSelectionDidChange();
    void makeColomnCheckBox(int column);
    void makeColomnActionCell(int column);

    QWidget *_mainView = nullptr;
    QTableView *_tableView = nullptr;
    QPushButton *_addButton = nullptr;
    QPushButton *_deleteButton = nullptr;
    QPushButton *_editButton = nullptr;
    QProgressBar *_progressMain = nullptr;
    QDialog *_editSheet = nullptr;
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
    QCheckBox *_alertEdit = nullptr;
    QSpinBox *_alertDelayEdit = nullptr;
    QComboBox *_popUpType = nullptr;
    QProgressBar *_progressEdit = nullptr;
    QPushButton *_selectAllButton = nullptr;
    QPushButton *_saveButton = nullptr;
    QPushButton *_cancelButton = nullptr;

    // Declared in this order so that the model and the sheet, which use the editors, go first.
    std::unique_ptr<TLEditorRegistry> _registry;
    std::unique_ptr<TLConfiguratorModel> _model;
    std::unique_ptr<TLConfiguratorEditSheet> _sheet;
    TLConfiguratorSelectionModel *_selectionModel = nullptr;
    // The interface file's top-level objects, owned here wherever the pane puts the main view; watched,
    // since the pane may delete a window that holds one of them first.
    QList<QPointer<QWidget>> _ownedViews;
    QPointer<QWidget> _holder;
};
