#pragma once

#include "TLEditorRegistry.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TLEntryAlertControl;
class QTimeEdit;
class QWidget;

// The modal sheet in which one schedule entry is created or changed: action, time, weekdays, the
// start-up and wake-up flags and the warning, with the chosen action's own setup view in its lower part. It
// hands back the entry to store; where it goes in the list is the caller's business.
class TLConfiguratorEditSheet : public QObject
{
    Q_OBJECT

public:
    // The sheet's controls, from the configurator's interface file.
    struct Outlets
    {
        QWidget *mainView = nullptr; // the sheet hangs from this view's window
        QProgressBar *progressMain = nullptr;
        QDialog *editSheet = nullptr;
        QWidget *editCustomView = nullptr;
        QWidget *blankOptionsView = nullptr;
        QTimeEdit *timeControl = nullptr;
        QList<QCheckBox *> dayBoxes; // Monday first
        QLabel *actionStateEdit = nullptr;
        QCheckBox *startupEdit = nullptr;
        QCheckBox *wakeUpEdit = nullptr;
        QCheckBox *alertEdit = nullptr;
        QSpinBox *alertDelayEdit = nullptr;
        QComboBox *popUpType = nullptr;
        QProgressBar *progressEdit = nullptr;
        QPushButton *selectAllButton = nullptr;
        QPushButton *saveButton = nullptr;
        QPushButton *cancelButton = nullptr;
    };
    enum class Use { Adding, Editing };

    // Connects the controls and takes the sheet's size without any plug-in view.
    TLConfiguratorEditSheet(const Outlets &outlets, TLEditorRegistry &registry, QObject *parent);

    // One item per registered editor: the base actions, a separator, the others.
    void fillActionMenu();
    // Prepares and runs the sheet on the entry; the entry to store once confirmed, nothing once cancelled.
    // An entry being added starts from the given proposal, one being edited from the entry itself.
    std::optional<QVariantMap> openEditSheetFor(const QVariantMap &entry, Use use);

    void resizeEditSheetUsingHeight(double height);
    QSizeF editSheetMinSize() const { return _editSheetMinSize; }
    // Whether the process has sized its first sheet, after which sheets are shorter.
    static bool hasShownFirstSheet();
    bool isEditing() const { return _isEditing; }
    bool isAdding() const { return _isAdding; }

public Q_SLOTS:
    void selectActionType(QObject *sender);
    void checkboxAction(QObject *sender);
    void checkAllDays();
    void saveSchedule();
    void closeEditSheet();

private:
    std::optional<TLEditorRegistry::Editor> selectedEditor() const;
    void showSetupView(QWidget *view);
    void orderFocus(QWidget *setupView);
    QVariantMap confirmedEntry(const TLEditorRegistry::Editor &editor) const;

    Outlets _o;
    TLEditorRegistry &_registry;
    QSizeF _editSheetMinSize;
    TLEntryAlertControl *_alert = nullptr;
    bool _isEditing = false;
    bool _isAdding = false;
    // The entry the sheet opened on, and what confirming made of it.
    QVariantMap _entry;
    std::optional<QVariantMap> _result;
};
