#include "TLConfiguratorEditSheet.h"

#include "TLConfiguratorModel.h"
#include "TLEntryAlertControl.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"
#include "widgets/OSKImageExtensions.h"
#include "widgets/OSKViewExtensions.h"
#include "widgets/TLConfiguratorCell.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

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

std::optional<QVariantMap> parametersOf(const QVariantMap &entry)
{
    const QVariant parameters = entry.value(TLScheduleKeys::actionParameters);
    return parameters.typeId() == QMetaType::QVariantMap ? std::optional(parameters.toMap()) : std::nullopt;
}

} // namespace

TLConfiguratorEditSheet::TLConfiguratorEditSheet(const Outlets &outlets, TLEditorRegistry &registry,
                                                 QObject *parent)
    : QObject(parent)
    , _o(outlets)
    , _registry(registry)
{
    _o.progressEdit->setVisible(false);
    connect(_o.popUpType, &QComboBox::activated, this, [this] { selectActionType(_o.popUpType); });
    for (QCheckBox *box : _o.dayBoxes + QList<QCheckBox *>{_o.startupEdit, _o.wakeUpEdit})
        connect(box, &QAbstractButton::clicked, this, [this, box] { checkboxAction(box); });
    connect(_o.selectAllButton, &QAbstractButton::clicked, this, [this] { checkAllDays(); });
    connect(_o.saveButton, &QAbstractButton::clicked, this, [this] { saveSchedule(); });
    connect(_o.cancelButton, &QAbstractButton::clicked, this, [this] { closeEditSheet(); });
    _o.timeControl->setDisplayFormat(TLConfiguratorModel::shortTimeFormat());
    _alert = new TLEntryAlertControl(_o.alertEdit, _o.alertDelayEdit, this);

    // The sheet's size without any plug-in view. The first sheet of the process keeps a band of the
    // height that later sheets give up (see resizeEditSheetUsingHeight), so that no sheet cuts the view.
    if (QLayout *layout = _o.editSheet->layout()) {
        layout->activate();
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    }
    _editSheetMinSize =
        QSizeF(_o.editSheet->width(), _o.editSheet->height() - _o.editCustomView->height() + SheetTopOffset);
}

void TLConfiguratorEditSheet::fillActionMenu()
{
    _o.popUpType->clear();
    _o.popUpType->addItems(_registry.pluginNames(true));
    _o.popUpType->insertSeparator(_o.popUpType->count());
    _o.popUpType->addItems(_registry.pluginNames(false));
}

std::optional<TLEditorRegistry::Editor> TLConfiguratorEditSheet::selectedEditor() const
{
    if (_o.popUpType->currentIndex() < 0)
        return std::nullopt;
    return _registry.editorNamed(_o.popUpType->currentText());
}

std::optional<QVariantMap> TLConfiguratorEditSheet::openEditSheetFor(const QVariantMap &entry, Use use)
{
    _isEditing = use == Use::Editing;
    _isAdding = use == Use::Adding;
    _entry = entry;
    _result.reset();
    _o.progressMain->setVisible(true);
    _registry.setParametersOfEveryEditor(true);

    const std::optional<TLEditorRegistry::Editor> editor =
        _registry.editorForIdentifier(entry.value(TLScheduleKeys::actionType).toString());
    if (editor) {
        _o.popUpType->setCurrentIndex(_o.popUpType->findText(editor->prefPane->pluginName()));
        if (!_isAdding)
            editor->plugIn->setParameters(parametersOf(entry));
        editor->prefPane->fillSetupInterfaceFromParameters();
    }
    // The warning belongs to the entry, whichever action the user picks next.
    _alert->showParameters(editor ? editor->plugIn->parameters() : nullptr);

    _o.timeControl->setTime(TLConfiguratorModel::entryTime(entry, QDate::currentDate()));
    for (int day = 0; day < _o.dayBoxes.size(); ++day)
        _o.dayBoxes.at(day)->setChecked(
            OSKValueReader::integerValue(entry.value(TLScheduleKeys::daysFromMonday.at(day))) != 0);
    if (editor) {
        _o.wakeUpEdit->setChecked(editor->prefPane->needsWakeUp());
        _o.startupEdit->setChecked(editor->prefPane->needsStartup());
    }
    selectActionType(nullptr);
    checkboxAction(nullptr);
    _o.progressMain->setVisible(false);

    // Modal for the window that shows the table, placed over it like a sheet.
    QWidget *owner = _o.mainView->window();
    if (_o.editSheet->parentWidget() != owner) {
        const QSize size = _o.editSheet->size();
        _o.editSheet->setParent(owner, _o.editSheet->windowFlags() | Qt::Dialog);
        _o.editSheet->resize(size);
    }
    _o.editSheet->setWindowModality(Qt::WindowModal);
    _o.editSheet->exec();
    _o.editSheet->hide();
    return std::exchange(_result, std::nullopt);
}

void TLConfiguratorEditSheet::selectActionType(QObject *sender)
{
    const std::optional<TLEditorRegistry::Editor> editor = selectedEditor();
    if (!editor)
        return;
    _o.progressEdit->setVisible(true);
    TLPrefPanePlugInProtocol *e = editor->prefPane;
    e->fillSetupInterfaceFromParameters();
    if (sender) {
        e->setNeedsWakeUp(e->needsWakeUpByDefault());
        e->setNeedsStartup(e->needsStartupByDefault());
    }
    _o.wakeUpEdit->setChecked(e->needsWakeUp());
    _o.startupEdit->setChecked(e->needsStartup());
    _o.wakeUpEdit->setEnabled(
        flagChanges([e] { return e->needsWakeUp(); }, [e](bool v) { e->setNeedsWakeUp(v); }));
    _o.startupEdit->setEnabled(
        flagChanges([e] { return e->needsStartup(); }, [e](bool v) { e->setNeedsStartup(v); }));
    showSetupView(e->setupView() ? e->setupView() : _o.blankOptionsView);
    checkboxAction(nullptr);
    _o.progressEdit->setVisible(false);
}

void TLConfiguratorEditSheet::showSetupView(QWidget *view)
{
    OSKViewExtensions::clear(_o.editCustomView);
    // A view keeps the height its interface file gave it, whatever the holder's layout made of it since.
    if (!view->property(designedHeightProperty).isValid())
        view->setProperty(designedHeightProperty, view->height());
    const int height = view->property(designedHeightProperty).toInt();
    view->setFixedHeight(height);
    resizeEditSheetUsingHeight(height);
    if (!_o.editCustomView->layout()) {
        auto *layout = new QVBoxLayout(_o.editCustomView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    view->setParent(_o.editCustomView);
    static_cast<QVBoxLayout *>(_o.editCustomView->layout())->addWidget(view, 0, Qt::AlignTop);
    view->show();
    orderFocus(view);
}

void TLConfiguratorEditSheet::orderFocus(QWidget *setupView)
{
    // Top to bottom: the sheet's rows, then the action's own controls, then the buttons. A plug-in's view
    // joins the sheet's focus chain last wherever it sits, so the order is set again for every view.
    QList<QWidget *> chain{_o.popUpType, _o.timeControl};
    chain += QList<QWidget *>(_o.dayBoxes.cbegin(), _o.dayBoxes.cend());
    chain << _o.selectAllButton << _o.startupEdit << _o.wakeUpEdit << _o.alertEdit << _o.alertDelayEdit;
    for (QWidget *widget : setupView->findChildren<QWidget *>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        // A list in the plug-in's view lets Tab go on instead of walking its cells.
        if (auto *list = qobject_cast<QAbstractItemView *>(widget))
            list->setTabKeyNavigation(false);
        chain << widget;
    }
    chain << _o.cancelButton << _o.saveButton;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void TLConfiguratorEditSheet::resizeEditSheetUsingHeight(double height)
{
    double sheetHeight = _editSheetMinSize.height() + height;
    if (firstSheetResized)
        sheetHeight -= LaterSheetReduction;
    firstSheetResized = true;
    const int width = int(_editSheetMinSize.width());
    QRect frame = _o.editSheet->geometry();
    frame.setSize(QSize(width, int(sheetHeight)));
    // Hung from the top of the window it belongs to, across its middle: the window manager would
    // otherwise put a window-modal dialog wherever it puts new windows.
    if (const QWidget *owner = _o.mainView->window(); owner != _o.editSheet && owner->isVisible()) {
        const QRect ownerFrame = owner->geometry();
        frame.moveTopLeft(QPoint(ownerFrame.center().x() - width / 2, ownerFrame.top() + SheetTopOffset));
    }
    _o.editSheet->setFixedSize(frame.size());
    _o.editSheet->setGeometry(frame);
}

bool TLConfiguratorEditSheet::hasShownFirstSheet()
{
    return firstSheetResized;
}

void TLConfiguratorEditSheet::checkboxAction(QObject *)
{
    _o.selectAllButton->setEnabled(std::any_of(_o.dayBoxes.cbegin(), _o.dayBoxes.cend(),
                                               [](QCheckBox *box) { return !box->isChecked(); }));
    const std::optional<TLEditorRegistry::Editor> editor = selectedEditor();
    if (!editor)
        return;
    editor->prefPane->setNeedsStartup(_o.startupEdit->isChecked());
    editor->prefPane->setNeedsWakeUp(_o.wakeUpEdit->isChecked());
    // An editor may adjust its flags; only the dot shows what it made of them.
    if (editor->object->metaObject()->indexOfMethod("checkboxAction(QObject*)") >= 0)
        QMetaObject::invokeMethod(editor->object, "checkboxAction", Q_ARG(QObject *, nullptr));
    const QString dot =
        TLConfiguratorCell::dotImageName(editor->prefPane->needsStartup(), editor->prefPane->needsWakeUp());
    _o.actionStateEdit->setPixmap(
        QPixmap::fromImage(OSKImageExtensions::imageNamedInBundleOfInstance(dot, this)));
    _o.actionStateEdit->setProperty("dotImageName", dot);
}

void TLConfiguratorEditSheet::checkAllDays()
{
    for (QCheckBox *box : std::as_const(_o.dayBoxes))
        box->setChecked(true);
    checkboxAction(nullptr);
}

void TLConfiguratorEditSheet::saveSchedule()
{
    const std::optional<TLEditorRegistry::Editor> editor = selectedEditor();
    if (!editor)
        return;
    editor->prefPane->fillParametersFromSetupInterface();
    editor->prefPane->setNeedsWakeUp(_o.wakeUpEdit->isChecked());
    editor->prefPane->setNeedsStartup(_o.startupEdit->isChecked());
    // The flags above made sure the editor holds parameters.
    if (QVariantMap *parameters = editor->plugIn->parameters())
        _alert->writeParameters(*parameters);
    _result = confirmedEntry(*editor);
    _registry.setParametersOfEveryEditor(false);
    closeEditSheet();
    _isEditing = false;
    _isAdding = false;
}

QVariantMap TLConfiguratorEditSheet::confirmedEntry(const TLEditorRegistry::Editor &editor) const
{
    // An edited entry keeps every key the sheet does not set; a new one starts from its proposal.
    QVariantMap result = _entry;
    result.insert(TLScheduleKeys::actionType, editor.plugIn->pluginIdentifier());
    if (const QVariantMap *parameters = editor.plugIn->parameters())
        result.insert(TLScheduleKeys::actionParameters, *parameters);
    result.insert(TLScheduleKeys::isEnabled, integer(1));
    const QTime time = _o.timeControl->time();
    result.insert(TLScheduleKeys::actionHour, integer(time.hour()));
    result.insert(TLScheduleKeys::actionMinute, integer(time.minute()));
    for (int day = 0; day < _o.dayBoxes.size(); ++day)
        result.insert(TLScheduleKeys::daysFromMonday.at(day),
                      integer(_o.dayBoxes.at(day)->isChecked() ? 1 : 0));
    return result;
}

void TLConfiguratorEditSheet::closeEditSheet()
{
    _o.editSheet->done(QDialog::Accepted);
}
