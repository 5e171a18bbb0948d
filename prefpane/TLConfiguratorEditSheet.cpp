// The edit sheet of TLConfigurator: one schedule entry created or changed, with the chosen plug-in's
// own setup view embedded in the sheet.
#include "TLConfigurator.h"

#include "foundation/OSKValueReader.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"
#include "system/OSKDateExtensions.h"
#include "widgets/OSKImageExtensions.h"
#include "widgets/OSKViewExtensions.h"
#include "widgets/TLConfiguratorCell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Later sheets of the process are shorter by this much than the first one for the same view.
constexpr double LaterSheetReduction = 22;
// The sheet's top lies this far below the top of the window it belongs to.
constexpr int SheetTopOffset = 22;
bool firstSheetResized = false;
constexpr const char *designedHeightProperty = "TLDesignedHeight";

QVariant integer(qint64 value)
{
    return QVariant::fromValue<qint64>(value);
}

// Whether the editor lets the user change a flag: it is asked to take the opposite value, and the flag is
// put back afterwards.
template<typename Get, typename Set> bool flagChanges(Get get, Set set)
{
    const bool before = get();
    set(!before);
    const bool changed = get() != before;
    set(before);
    return changed;
}

} // namespace

QList<QCheckBox *> TLConfigurator::dayBoxes() const
{
    return {_activeOnMonday, _activeOnTuesday,  _activeOnWednesday, _activeOnThursday,
            _activeOnFriday, _activeOnSaturday, _activeOnSunday};
}

std::optional<TLConfigurator::Editor> TLConfigurator::selectedEditor() const
{
    if (_popUpType->currentIndex() < 0)
        return std::nullopt;
    return editorForIdentifier(_pluginNames.value(_popUpType->currentText()));
}

void TLConfigurator::openEditSheetFor(const QVariantMap &entry)
{
    setSpinning(_progressMain, true);
    _editedRow = _isEditing ? selectedRow() : -1;
    for (const auto &[identifier, object] : _plugins) {
        auto *prefPane = dynamic_cast<TLPrefPanePlugInProtocol *>(object.get());
        dynamic_cast<TLPlugInProtocol *>(object.get())->setParameters(prefPane->defaultParameters());
    }

    const std::optional<Editor> editor = editorForIdentifier(entry.value(actionTypeKey).toString());
    if (editor) {
        _popUpType->setCurrentIndex(_popUpType->findText(editor->prefPane->pluginName()));
        if (!_isAdding) {
            const QVariant parameters = entry.value(actionParametersKey);
            editor->plugIn->setParameters(parameters.typeId() == QMetaType::QVariantMap
                                              ? std::optional(parameters.toMap())
                                              : std::nullopt);
        }
        editor->prefPane->fillSetupInterfaceFromParameters();
    }

    const QDateTime when = OSKDateExtensions::dateFromHour(
        OSKValueReader::intValue(entry.value(actionHourKey)),
        OSKValueReader::intValue(entry.value(actionMinuteKey)), QDateTime::currentDateTime());
    _timeControl->setTime(QTime(when.time().hour(), when.time().minute(), 0));
    const QList<QCheckBox *> boxes = dayBoxes();
    for (int day = 0; day < boxes.size(); ++day)
        boxes.at(day)->setChecked(OSKValueReader::integerValue(entry.value(dayKeys.at(day))) != 0);
    if (editor) {
        _wakeUpEdit->setChecked(editor->prefPane->needsWakeUp());
        _startupEdit->setChecked(editor->prefPane->needsStartup());
    }
    selectActionType(nullptr);
    checkboxAction(nullptr);
    setSpinning(_progressMain, false);

    // Modal for the window that shows the table, placed over it like a sheet.
    QWidget *owner = _mainView->window();
    if (_editSheet->parentWidget() != owner) {
        const QSize size = _editSheet->size();
        _editSheet->setParent(owner, _editSheet->windowFlags() | Qt::Dialog);
        _editSheet->resize(size);
    }
    _editSheet->setWindowModality(Qt::WindowModal);
    _editSheet->exec();
    _editSheet->hide();
}

void TLConfigurator::selectActionType(QObject *sender)
{
    setSpinning(_progressEdit, true);
    const std::optional<Editor> editor = selectedEditor();
    if (!editor) {
        setSpinning(_progressEdit, false);
        return;
    }
    TLPrefPanePlugInProtocol *e = editor->prefPane;
    e->fillSetupInterfaceFromParameters();
    if (sender) {
        e->setNeedsWakeUp(e->needsWakeUpByDefault());
        e->setNeedsStartup(e->needsStartupByDefault());
    }
    _wakeUpEdit->setChecked(e->needsWakeUp());
    _startupEdit->setChecked(e->needsStartup());
    _wakeUpEdit->setEnabled(
        flagChanges([e] { return e->needsWakeUp(); }, [e](bool v) { e->setNeedsWakeUp(v); }));
    _startupEdit->setEnabled(
        flagChanges([e] { return e->needsStartup(); }, [e](bool v) { e->setNeedsStartup(v); }));

    OSKViewExtensions::clear(_editCustomView);
    QWidget *view = e->setupView() ? e->setupView() : _blankOptionsView;
    // A view keeps the height its interface file gave it, whatever the holder's layout made of it since.
    if (!view->property(designedHeightProperty).isValid())
        view->setProperty(designedHeightProperty, view->height());
    const int height = view->property(designedHeightProperty).toInt();
    view->setFixedHeight(height);
    resizeEditSheetUsingHeight(height);
    if (!_editCustomView->layout()) {
        auto *layout = new QVBoxLayout(_editCustomView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    view->setParent(_editCustomView);
    static_cast<QVBoxLayout *>(_editCustomView->layout())->addWidget(view, 0, Qt::AlignTop);
    view->show();
    checkboxAction(nullptr);
    setSpinning(_progressEdit, false);
}

void TLConfigurator::resizeEditSheetUsingHeight(double height)
{
    double sheetHeight = _editSheetMinSize.height() + height;
    if (firstSheetResized)
        sheetHeight -= LaterSheetReduction;
    firstSheetResized = true;
    const int width = int(_editSheetMinSize.width());
    const int newHeight = int(sheetHeight);
    QRect frame = _editSheet->geometry();
    frame.setSize(QSize(width, newHeight));
    // Hung from the top of the window it belongs to, across its middle: the window manager would
    // otherwise put a window-modal dialog wherever it puts new windows.
    if (const QWidget *owner = _mainView->window(); owner && owner != _editSheet && owner->isVisible()) {
        const QRect ownerFrame = owner->geometry();
        frame.moveTopLeft(QPoint(ownerFrame.center().x() - width / 2, ownerFrame.top() + SheetTopOffset));
    }
    _editSheet->setFixedSize(frame.size());
    _editSheet->setGeometry(frame);
}

bool TLConfigurator::hasShownFirstSheet()
{
    return firstSheetResized;
}

void TLConfigurator::checkboxAction(QObject *)
{
    const QList<QCheckBox *> boxes = dayBoxes();
    const bool someDayOff =
        std::any_of(boxes.cbegin(), boxes.cend(), [](QCheckBox *box) { return !box->isChecked(); });
    _selectAllButton->setEnabled(someDayOff);
    const std::optional<Editor> editor = selectedEditor();
    if (!editor)
        return;
    editor->prefPane->setNeedsStartup(_startupEdit->isChecked());
    editor->prefPane->setNeedsWakeUp(_wakeUpEdit->isChecked());
    // An editor may adjust its flags; only the dot shows what it made of them.
    if (editor->object->metaObject()->indexOfMethod("checkboxAction(QObject*)") >= 0)
        QMetaObject::invokeMethod(editor->object, "checkboxAction", Q_ARG(QObject *, nullptr));
    const QString dot =
        TLConfiguratorCell::dotImageName(editor->prefPane->needsStartup(), editor->prefPane->needsWakeUp());
    _actionStateEdit->setPixmap(
        QPixmap::fromImage(OSKImageExtensions::imageNamedInBundleOfInstance(dot, this)));
    _actionStateEdit->setProperty("dotImageName", dot);
}

void TLConfigurator::checkAllDays()
{
    for (QCheckBox *box : dayBoxes())
        box->setChecked(true);
    checkboxAction(nullptr);
}

void TLConfigurator::saveSchedule()
{
    const std::optional<Editor> editor = selectedEditor();
    if (!editor)
        return;
    editor->prefPane->fillParametersFromSetupInterface();
    editor->prefPane->setNeedsWakeUp(_wakeUpEdit->isChecked());
    editor->prefPane->setNeedsStartup(_startupEdit->isChecked());

    QVariantList &entries = scheduleArray();
    const bool replacing = _isEditing && _editedRow >= 0 && _editedRow < entries.size();
    QVariantMap result = replacing ? entries.at(_editedRow).toMap() : QVariantMap();
    if (_isAdding)
        result.insert(newEmptySchedule());
    result.insert(actionTypeKey, editor->plugIn->pluginIdentifier());
    if (const QVariantMap *parameters = editor->plugIn->parameters())
        result.insert(actionParametersKey, *parameters);
    result.insert(isEnabledKey, integer(1));
    const QTime time = _timeControl->time();
    result.insert(actionHourKey, integer(time.hour()));
    result.insert(actionMinuteKey, integer(time.minute()));
    const QList<QCheckBox *> boxes = dayBoxes();
    for (int day = 0; day < boxes.size(); ++day)
        result.insert(dayKeys.at(day), integer(boxes.at(day)->isChecked() ? 1 : 0));

    if (replacing)
        entries[_editedRow] = result;
    else
        entries.append(result);
    for (const auto &[identifier, object] : _plugins)
        dynamic_cast<TLPlugInProtocol *>(object.get())->setParameters(std::nullopt);
    closeEditSheet();
    reloadTable();
    postEdited();
    _isEditing = false;
    _isAdding = false;
}

void TLConfigurator::closeEditSheet()
{
    _editSheet->done(QDialog::Accepted);
}
