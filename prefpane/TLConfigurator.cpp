/*
 * Runs the preference pane's schedule editor: init builds the controller and loads its interface
 * file, and awakeFromNib then wires the loaded widgets to the table model, the edit sheet and the
 * plug-in editors. The table shows the model's schedule list one row per entry, with single-row
 * selection, fixed-width check box columns and one stretching summary column. Add, edit and delete
 * start from buttons, keys or a double click; add and edit go through the modal edit sheet, and
 * any result is written back to the schedule list. The lock state lives in the model; setLocked
 * pushes it to the buttons and to fresh cell delegates.
 */
#include "TLConfigurator.h"

#include "TLCheckBoxCell.h"
#include "TLConfiguratorEditSheet.h"
#include "TLConfiguratorModel.h"
#include "TLConfiguratorSelectionModel.h"
#include "TLEditorRegistry.h"
#include "TLPaneBundle.h"
#include "TLScheduleList.h"
#include "TLVerticalDragGuard.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKNotificationCenter.h"
#include "foundation/TLNotificationNames.h"
#include "widgets/OSKUiInterfaceLoader.h"
#include "widgets/OSKViewExtensions.h"
#include "widgets/TLConfiguratorCell.h"

#include <QApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QShortcut>

// The pane's one debug channel, defined beside its controller.
Q_DECLARE_LOGGING_CATEGORY(lcPrefPane)

namespace {

// Used as both the minimum and the default height of the fixed vertical sections, so every row has
// the same height.
constexpr int RowHeight = 28;
// Given to every column except the summary column, which takes whatever width remains.
constexpr int CheckBoxColumnWidth = 38;

} // namespace

// The model takes the registry by reference, so the registry must exist first; its member is
// declared before the model's.
TLConfigurator::TLConfigurator()
    : _registry(std::make_unique<TLEditorRegistry>())
    , _model(std::make_unique<TLConfiguratorModel>(*_registry, nullptr))
{}

// Once a view has been deleted with another one's window, its QPointer reads as null, and deleting
// null does nothing.
TLConfigurator::~TLConfigurator()
{
    // The plug-ins' views go back to the plug-ins, which delete them with their other interface objects.
    if (_holder)
        OSKViewExtensions::clear(_holder);
    // The pane may have moved the main view and the sheet into its own windows; each may hold another.
    for (const QPointer<QWidget> &widget : std::as_const(_ownedViews))
        delete widget.data();
}

std::unique_ptr<TLConfigurator> TLConfigurator::init()
{
    // Built with new because the constructor is private.
    std::unique_ptr<TLConfigurator> configurator(new TLConfigurator);
    // On failure the unique_ptr deletes the half-built object; its destructor then finds no holder
    // and no owned views.
    if (!configurator->loadInterface())
        return nullptr;
    return configurator;
}

bool TLConfigurator::loadInterface()
{
    const OSKBundle *bundle = TLPaneBundle::bundle();
    const QString path =
        bundle ? bundle->pathForResource(interfaceFileName, QStringLiteral("ui")) : QString();
    // Covers both a missing bundle and a resource the bundle cannot find; nothing is loaded in
    // either case.
    if (path.isEmpty())
        return false;
    const tl::expected<QObject *, QString> root =
        OSKUiInterfaceLoader::sharedInstance().load(path, this, nullptr);
    // value_or(nullptr) makes a failed load and a root that is not a widget both reach the warning
    // below; the log shows the loader's error, or the path when the load itself succeeded.
    auto *rootView = qobject_cast<QWidget *>(root.value_or(nullptr));
    if (!rootView) {
        qCWarning(lcPrefPane) << (root ? path + QStringLiteral(" holds no widget") : root.error());
        // On a failed load this deletes null and does nothing; otherwise it frees the root object
        // that was not a widget.
        delete root.value_or(nullptr);
        return false;
    }
    // Read only after loading, since the outlet pointers are null until the file has been loaded.
    _ownedViews = {_mainView, _editSheet, _blankOptionsView, rootView};
    _holder = _editCustomView;
    OSKViewExtensions::localizeTexts(rootView, &TLPaneBundle::localized);
    awakeFromNib();
    return true;
}

void TLConfigurator::awakeFromNib()
{
    _progressMain->setVisible(true);
    // Must run before the sheet is built, so that fillActionMenu lists the loaded editors.
    _registry->loadModules(TLPaneBundle::builtInPlugInsPath());
    setUpTable();

    connect(_addButton, &QAbstractButton::clicked, this, [this] { addSchedule(); });
    connect(_deleteButton, &QAbstractButton::clicked, this, [this] { deleteSchedule(); });
    connect(_editButton, &QAbstractButton::clicked, this, [this] { editSchedule(); });
    connect(&scheduleList(), &TLScheduleList::edited, this, [] {
        OSKNotificationCenter::defaultCenter().postNotificationName(
            TLNotificationNames::configuratorHasBeenEdited);
    });

    // The day boxes must stay in Monday-first order, the order the sheet expects.
    const TLConfiguratorEditSheet::Outlets sheet{
        .mainView = _mainView,
        .progressMain = _progressMain,
        .editSheet = _editSheet,
        .editCustomView = _editCustomView,
        .blankOptionsView = _blankOptionsView,
        .timeControl = _timeControl,
        .dayBoxes = {_activeOnMonday, _activeOnTuesday, _activeOnWednesday, _activeOnThursday,
                     _activeOnFriday, _activeOnSaturday, _activeOnSunday},
        .actionStateEdit = _actionStateEdit,
        .startupEdit = _startupEdit,
        .wakeUpEdit = _wakeUpEdit,
        .alertEdit = _alertEdit,
        .alertDelayEdit = _alertDelayEdit,
        .popUpType = _popUpType,
        .progressEdit = _progressEdit,
        .selectAllButton = _selectAllButton,
        .saveButton = _saveButton,
        .cancelButton = _cancelButton};
    _sheet = std::make_unique<TLConfiguratorEditSheet>(sheet, *_registry, nullptr);
    _sheet->fillActionMenu();

    // Gives every column its first delegate, enables the add button and disables edit and delete
    // while no row is selected.
    setLocked(false);
    // Shown only while modules load and the table and sheet are set up.
    _progressMain->setVisible(false);
}

void TLConfigurator::setUpTable()
{
    _tableView->setModel(_model.get());
    _selectionModel = new TLConfiguratorSelectionModel(_model.get());
    _tableView->setSelectionModel(_selectionModel);
    _tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    _tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _tableView->verticalHeader()->hide();
    _tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _tableView->verticalHeader()->setMinimumSectionSize(RowHeight);
    _tableView->verticalHeader()->setDefaultSectionSize(RowHeight);
    QHeaderView *header = _tableView->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    const QStringList &columns = TLConfiguratorModel::columnIdentifiers;
    for (int column = 0; column < columns.size(); ++column) {
        // For example, with the summary column plus seven day columns, the seven columns get 38
        // pixels each and the summary column stretches over the remaining width.
        const bool summary = columns.at(column) == TLScheduleList::infosColumn;
        header->setSectionResizeMode(column, summary ? QHeaderView::Stretch : QHeaderView::Fixed);
        if (!summary)
            header->resizeSection(column, CheckBoxColumnWidth);
    }
    // A click on a column's title asks for sorting by that column; the column is never selected.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        // Guards against an index outside the model's column list before calling at().
        if (column >= 0 && column < TLConfiguratorModel::columnIdentifiers.size())
            scheduleList().sortByColumn(TLConfiguratorModel::columnIdentifiers.at(column));
    });
    connect(_tableView, &QAbstractItemView::doubleClicked, this, [this] { editSchedule(); });
    // Removed, moved or replaced rows change the selection without a selectionChanged signal.
    connect(_selectionModel, &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    // The model signals carry arguments; this lambda takes none, so it can serve all three
    // connections.
    const auto followSelection = [this] {
        tableViewSelectionDidChange();
    };
    connect(_model.get(), &QAbstractItemModel::rowsRemoved, this, followSelection);
    connect(_model.get(), &QAbstractItemModel::rowsMoved, this, followSelection);
    connect(_model.get(), &QAbstractItemModel::modelReset, this, followSelection);
    setUpKeyboard();
    _tableView->setDragEnabled(true);
    _tableView->setAcceptDrops(true);
    _tableView->setDropIndicatorShown(true);
    _tableView->setDragDropMode(QAbstractItemView::DragDrop);
    _tableView->setDefaultDropAction(Qt::MoveAction);
    _tableView->setDragDropOverwriteMode(false);
    new TLVerticalDragGuard(_tableView);
}

void TLConfigurator::setUpKeyboard()
{
    // Tab moves on to the buttons instead of walking the cells; arrows choose the row.
    _tableView->setTabKeyNavigation(false);
    _tableView->setAccessibleName(TLPaneBundle::localized(QStringLiteral("Horaires")));
    const auto onTable = [this](const QKeySequence &keys, void (TLConfigurator::*action)()) {
        // A widget shortcut fires only while the table has focus, so Return or Delete typed
        // elsewhere in the pane is not taken.
        auto *shortcut = new QShortcut(keys, _tableView, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onTable(QKeySequence(Qt::Key_Return), &TLConfigurator::editSchedule);
    onTable(QKeySequence(Qt::Key_Enter), &TLConfigurator::editSchedule);
    onTable(QKeySequence(Qt::Key_Delete), &TLConfigurator::deleteSchedule);
    onTable(QKeySequence(Qt::Key_Backspace), &TLConfigurator::deleteSchedule);
}

QList<QWidget *> TLConfigurator::focusChain() const
{
    return {_tableView, _addButton, _deleteButton, _editButton};
}

QWidget *TLConfigurator::configurationView() const
{
    return _mainView;
}

TLScheduleList &TLConfigurator::scheduleList() const
{
    return _model->scheduleList();
}

void TLConfigurator::setScheduleArray(const std::optional<QVariantList> &scheduleArray)
{
    scheduleList().setEntries(scheduleArray);
}

const QVariantList &TLConfigurator::scheduleArray() const
{
    return scheduleList().entries();
}

int TLConfigurator::selectedRow() const
{
    return _selectionModel->selectedRow();
}

void TLConfigurator::tableViewSelectionDidChange()
{
    // selectedRow is -1 when no row is selected, which disables both buttons.
    const bool selected = selectedRow() >= 0;
    _deleteButton->setEnabled(selected);
    _editButton->setEnabled(selected);
}

bool TLConfigurator::isLocked() const
{
    return _model->isLocked();
}

void TLConfigurator::setLocked(bool locked)
{
    // Set first, because the delegate builders below read isLocked() to choose each cell's enabled
    // state.
    _model->setLocked(locked);
    _addButton->setEnabled(!locked);
    tableViewSelectionDidChange();
    // Fresh cells take the new enabled state.
    for (int column = 0; column < TLConfiguratorModel::columnIdentifiers.size(); ++column) {
        if (TLConfiguratorModel::columnIdentifiers.at(column) == TLScheduleList::infosColumn)
            makeColomnActionCell(column);
        else
            makeColomnCheckBox(column);
    }
    // A change of lock state never leaves a row selected.
    _selectionModel->deselectAll();
    // Redraws the visible cells with the new delegates straight away.
    _tableView->viewport()->update();
}

void TLConfigurator::makeColomnCheckBox(int column)
{
    QAbstractItemDelegate *old = _tableView->itemDelegateForColumn(column);
    // The delegate reads the lock state only when it is built, which is why setLocked replaces all
    // of them.
    _tableView->setItemDelegateForColumn(column, new TLCheckBoxCell(!isLocked(), _tableView));
    if (old)
        old->deleteLater();
}

void TLConfigurator::makeColomnActionCell(int column)
{
    QAbstractItemDelegate *old = _tableView->itemDelegateForColumn(column);
    auto *cell = new TLConfiguratorCell(_tableView);
    cell->setEnabled(!isLocked());
    _tableView->setItemDelegateForColumn(column, cell);
    if (old)
        old->deleteLater();
}

void TLConfigurator::addSchedule()
{
    if (isLocked())
        return;
    // The sheet returns nothing when cancelled, so the list only grows when the user saves.
    if (const std::optional<QVariantMap> added =
            _sheet->openEditSheetFor(scheduleList().newEmptySchedule(), TLConfiguratorEditSheet::Use::Adding))
        scheduleList().append(*added);
}

void TLConfigurator::editSchedule()
{
    // The sheet is modal: the row selected now is the one it replaces.
    const int row = selectedRow();
    // Returns without a sound here, unlike deleteSchedule, which beeps on refusal.
    if (row < 0 || isLocked())
        return;
    if (const std::optional<QVariantMap> edited =
            _sheet->openEditSheetFor(scheduleList().entryAt(row), TLConfiguratorEditSheet::Use::Editing))
        scheduleList().replace(row, *edited);
}

void TLConfigurator::deleteSchedule()
{
    const int row = selectedRow();
    // Short-circuit order means remove runs only when unlocked and a row is selected; a refused
    // removal also beeps.
    if (isLocked() || row < 0 || !scheduleList().remove(row)) {
        QApplication::beep();
        // Lets listeners observe the refusal, since the beep itself cannot be seen.
        Q_EMIT beeped();
    }
}
