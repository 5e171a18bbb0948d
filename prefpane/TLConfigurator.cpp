#include "TLConfigurator.h"

#include "TLCheckBoxCell.h"
#include "TLConfiguratorModel.h"
#include "TLConfiguratorSelectionModel.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKNotificationCenter.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"
#include "system/OSKDateExtensions.h"
#include "widgets/OSKUiInterfaceLoader.h"
#include "widgets/OSKViewExtensions.h"
#include "widgets/TLConfiguratorCell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

#include <algorithm>
#include <dlfcn.h>

const QStringList TLConfigurator::dayKeys{
    QStringLiteral("Active On Monday"),    QStringLiteral("Active On Tuesday"),
    QStringLiteral("Active On Wednesday"), QStringLiteral("Active On Thursday"),
    QStringLiteral("Active On Friday"),    QStringLiteral("Active On Saturday"),
    QStringLiteral("Active On Sunday")};

const QStringList TLConfigurator::columnIdentifiers =
    QStringList{TLConfigurator::isEnabledKey, TLConfigurator::infosColumn} + TLConfigurator::dayKeys;

namespace {

// One flag for every column and every configurator of the process: the next click sorts the other way.
bool sortOrder = false;

constexpr int RowHeight = 28;

QVariant integer(qint64 value)
{
    return QVariant::fromValue<qint64>(value);
}

} // namespace

QString TLConfigurator::shortTimeFormat()
{
    // The C locale's short form carries seconds, which a schedule never has.
    const QLocale locale;
    return locale.language() == QLocale::C ? QStringLiteral("HH:mm")
                                           : locale.timeFormat(QLocale::ShortFormat);
}

TLConfigurator::TLConfigurator() = default;

TLConfigurator::~TLConfigurator()
{
    if (_viewport)
        _viewport->removeEventFilter(this);
    // The plug-ins' views go back to the plug-ins, which delete them with their other interface objects.
    if (_holder)
        OSKViewExtensions::clear(_holder);
    // The pane may have moved the main view and the sheet into its own windows; each may hold another.
    for (const QPointer<QWidget> &widget : std::as_const(_ownedViews))
        delete widget.data();
}

std::unique_ptr<TLConfigurator> TLConfigurator::init()
{
    std::unique_ptr<TLConfigurator> configurator(new TLConfigurator);
    if (!configurator->loadInterface())
        return nullptr;
    return configurator;
}

OSKBundle *TLConfigurator::paneBundle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&TLConfigurator::paneBundle), &info) == 0 || !info.dli_fname)
        return nullptr;
    return OSKBundle::bundleContainingCodeObject(
        QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath());
}

QString TLConfigurator::builtInPlugInsPath()
{
    const OSKBundle *bundle = paneBundle();
    return bundle ? bundle->contentsPath() + QLatin1String("/PlugIns") : QString();
}

QString TLConfigurator::localized(const QString &key) const
{
    const OSKBundle *bundle = paneBundle();
    return bundle ? bundle->localizedString(key) : key;
}

bool TLConfigurator::loadInterface()
{
    _locked = true;
    const OSKBundle *bundle = paneBundle();
    const QString path =
        bundle ? bundle->pathForResource(interfaceFileName, QStringLiteral("ui")) : QString();
    if (path.isEmpty())
        return false;
    QObject *root = OSKUiInterfaceLoader::sharedInstance().load(path, this, nullptr).value_or(nullptr);
    auto *rootView = qobject_cast<QWidget *>(root);
    if (!rootView || !_mainView || !_tableView || !_editSheet || !_editCustomView || !_popUpType ||
        !_timeControl || !_startupEdit || !_wakeUpEdit || !_actionStateEdit || !_selectAllButton ||
        !_blankOptionsView || dayBoxes().contains(nullptr)) {
        delete root;
        return false;
    }
    _ownedViews = {_mainView, _editSheet, _blankOptionsView, rootView};
    _holder = _editCustomView;
    OSKViewExtensions::localizeTexts(rootView, [this](const QString &key) { return localized(key); });
    awakeFromNib();
    return true;
}

void TLConfigurator::setSpinning(QProgressBar *indicator, bool spinning)
{
    if (indicator)
        indicator->setVisible(spinning);
}

void TLConfigurator::awakeFromNib()
{
    setSpinning(_progressMain, true);
    setSpinning(_progressEdit, false);
    loadModules();

    _model = new TLConfiguratorModel(this, columnIdentifiers, _tableView);
    _tableView->setModel(_model);
    _selectionModel = new TLConfiguratorSelectionModel(_model, this);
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
    for (int column = 0; column < columnIdentifiers.size(); ++column) {
        const bool summary = columnIdentifiers.at(column) == infosColumn;
        header->setSectionResizeMode(column, summary ? QHeaderView::Stretch : QHeaderView::Fixed);
        if (!summary)
            header->resizeSection(column, 38);
    }
    // A click on a column's title asks for sorting by that column.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (column >= 0 && column < columnIdentifiers.size())
            shouldSelectTableColumn(columnIdentifiers.at(column));
    });
    connect(_tableView, &QAbstractItemView::doubleClicked, this, [this] { editSchedule(); });
    connect(_selectionModel, &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    _tableView->setDragEnabled(true);
    _tableView->setAcceptDrops(true);
    _tableView->setDropIndicatorShown(true);
    _tableView->setDragDropMode(QAbstractItemView::DragDrop);
    _tableView->setDefaultDropAction(Qt::MoveAction);
    _tableView->setDragDropOverwriteMode(false);
    _viewport = _tableView->viewport();
    _viewport->installEventFilter(this);

    if (_addButton)
        connect(_addButton, &QAbstractButton::clicked, this, [this] { addSchedule(); });
    if (_deleteButton)
        connect(_deleteButton, &QAbstractButton::clicked, this, [this] { deleteSchedule(); });
    if (_editButton)
        connect(_editButton, &QAbstractButton::clicked, this, [this] { editSchedule(); });
    connect(_popUpType, &QComboBox::activated, this, [this] { selectActionType(_popUpType); });
    for (QCheckBox *box : dayBoxes() + QList<QCheckBox *>{_startupEdit, _wakeUpEdit}) {
        if (box)
            connect(box, &QAbstractButton::clicked, this, [this, box] { checkboxAction(box); });
    }
    if (_selectAllButton)
        connect(_selectAllButton, &QAbstractButton::clicked, this, [this] { checkAllDays(); });
    if (_saveButton)
        connect(_saveButton, &QAbstractButton::clicked, this, [this] { saveSchedule(); });
    if (_cancelButton)
        connect(_cancelButton, &QAbstractButton::clicked, this, [this] { closeEditSheet(); });
    if (_timeControl)
        _timeControl->setDisplayFormat(shortTimeFormat());

    setLocked(false);
    // The sheet's size without any plug-in view. The first sheet of the process keeps a band of the
    // height that later sheets give up (see resizeEditSheetUsingHeight), so that no sheet cuts the view.
    if (QLayout *layout = _editSheet->layout()) {
        layout->activate();
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    }
    _editSheetMinSize = QSizeF(_editSheet->width(), _editSheet->height() - _editCustomView->height() + 22);
    setSpinning(_progressMain, false);
}

QWidget *TLConfigurator::configurationView() const
{
    return _mainView;
}

void TLConfigurator::postEdited()
{
    OSKNotificationCenter::defaultCenter().postNotificationName(
        TLNotificationNames::configuratorHasBeenEdited);
}

// ---- Registry ----

void TLConfigurator::loadModules()
{
    _plugins.clear();
    _pluginNames.clear();
    _popUpType->clear();
    for (TLPlugInLoader::LoadedPlugIn &loaded :
         TLPlugInLoader::loadPlugInsInFolder(builtInPlugInsPath(), TLPlugInSide::Editor)) {
        auto *prefPane = dynamic_cast<TLPrefPanePlugInProtocol *>(loaded.instance.get());
        auto *plugIn = dynamic_cast<TLPlugInProtocol *>(loaded.instance.get());
        if (!prefPane || !plugIn || _plugins.count(loaded.identifier))
            continue;
        const QString name = prefPane->pluginName();
        if (name.isNull())
            continue;
        _pluginNames.insert(name, loaded.identifier);
        _plugins[loaded.identifier] = std::move(loaded.instance);
        prefPane->loadNib();
    }
    for (const bool base : {true, false}) {
        for (const auto &[identifier, object] : _plugins) {
            auto *prefPane = dynamic_cast<TLPrefPanePlugInProtocol *>(object.get());
            if (prefPane->isBaseModule() == base)
                _popUpType->addItem(prefPane->pluginName());
        }
        if (base)
            _popUpType->insertSeparator(_popUpType->count());
    }
}

void TLConfigurator::unloadModules()
{
    const QStringList folders{builtInPlugInsPath(), OSKPaths::resolve(OSKPaths::adminPlugInsFolder)};
    for (const QString &folder : folders) {
        for (const QString &path : OSKBundle::pathsForResourcesOfType(QStringLiteral("tlplugin"), folder)) {
            OSKBundle *bundle = OSKBundle::bundleWithPath(path);
            const OSKClass *editorClass = TLPlugInLoader::sideClass(bundle, TLPlugInSide::Editor);
            if (editorClass && TLPlugInLoader::conformsToSideProtocol(*editorClass, TLPlugInSide::Editor))
                editorClass->terminateClass();
        }
    }
    _plugins.clear();
}

std::optional<TLConfigurator::Editor> TLConfigurator::editorForIdentifier(const QString &identifier) const
{
    const auto found = _plugins.find(identifier);
    if (found == _plugins.end())
        return std::nullopt;
    QObject *object = found->second.get();
    return Editor{object, dynamic_cast<TLPlugInProtocol *>(object),
                  dynamic_cast<TLPrefPanePlugInProtocol *>(object)};
}

QStringList TLConfigurator::registeredIdentifiers() const
{
    QStringList identifiers;
    for (const auto &entry : _plugins)
        identifiers << entry.first;
    return identifiers;
}

// ---- The schedule list ----

void TLConfigurator::setScheduleArray(const std::optional<QVariantList> &scheduleArray)
{
    _scheduleArray = scheduleArray.value_or(QVariantList());
    if (_scheduleArray->isEmpty()) {
        // Each proposal counts what the list already holds: a sleep entry first, then a wake entry.
        _scheduleArray->append(newEmptySchedule());
        _scheduleArray->append(newEmptySchedule());
    }
    for (qsizetype i = 0; i < _scheduleArray->size(); ++i) {
        const QString type = _scheduleArray->at(i).toMap().value(actionTypeKey).toString();
        if (!_plugins.count(type)) {
            _scheduleArray->removeAt(i);
            --i;
        }
    }
    reloadTable();
}

QVariantList &TLConfigurator::scheduleArray()
{
    if (!_scheduleArray)
        _scheduleArray = QVariantList();
    return *_scheduleArray;
}

QVariantMap TLConfigurator::newEmptySchedule() const
{
    QVariantMap entry{{isEnabledKey, integer(1)}};
    const bool wake =
        numberOfActionInScheduleArrayOfType(sleepPlugIn) > numberOfActionInScheduleArrayOfType(wakeUpPlugIn);
    entry.insert(actionTypeKey, wake ? wakeUpPlugIn : sleepPlugIn);
    entry.insert(actionHourKey, wake ? QStringLiteral("7") : QStringLiteral("23"));
    entry.insert(actionMinuteKey, QStringLiteral("00"));
    for (const QString &day : dayKeys)
        entry.insert(day, true);
    if (std::optional<Editor> editor = editorForIdentifier(entry.value(actionTypeKey).toString())) {
        const QVariantMap defaults = editor->prefPane->defaultParameters();
        entry.insert(actionParametersKey, defaults);
    }
    return entry;
}

int TLConfigurator::numberOfActionInScheduleArrayOfType(const QString &identifier) const
{
    if (!_scheduleArray)
        return 0;
    return int(std::count_if(_scheduleArray->cbegin(), _scheduleArray->cend(), [&](const QVariant &entry) {
        return entry.toMap().value(actionTypeKey).toString() == identifier;
    }));
}

void TLConfigurator::reloadTable()
{
    if (_model)
        _model->reload();
}

// ---- Data source ----

int TLConfigurator::numberOfRowsInTableView() const
{
    return _scheduleArray ? int(_scheduleArray->size()) : 0;
}

QVariant TLConfigurator::objectValueForTableColumn(const QString &identifier, int row) const
{
    if (!_scheduleArray || row < 0 || row >= _scheduleArray->size())
        return {};
    const QVariantMap entry = _scheduleArray->at(row).toMap();
    if (identifier != infosColumn)
        return entry.value(identifier);
    const std::optional<Editor> editor = editorForIdentifier(entry.value(actionTypeKey).toString());
    if (!editor)
        return {};
    const QVariant parameters = entry.value(actionParametersKey);
    editor->plugIn->setParameters(
        parameters.typeId() == QMetaType::QVariantMap ? std::optional(parameters.toMap()) : std::nullopt);
    const QDateTime when = OSKDateExtensions::dateFromHour(
        OSKValueReader::intValue(entry.value(actionHourKey)),
        OSKValueReader::intValue(entry.value(actionMinuteKey)), QDateTime::currentDateTime());
    return QVariantMap{{TLConfiguratorCell::nameKey, editor->prefPane->pluginName()},
                       {TLConfiguratorCell::actionKey, editor->prefPane->actionString()},
                       {TLConfiguratorCell::timeKey, QLocale().toString(when.time(), shortTimeFormat())},
                       {TLConfiguratorCell::startupKey, editor->prefPane->needsStartup()},
                       {TLConfiguratorCell::wakeUpKey, editor->prefPane->needsWakeUp()}};
}

void TLConfigurator::setObjectValue(const QVariant &, const QString &identifier, int row)
{
    if (!_scheduleArray || row < 0 || row >= _scheduleArray->size())
        return;
    QVariantMap entry = _scheduleArray->at(row).toMap();
    // The offered value is not used: a toggle turns 0 into 1 and 1 into 0, and leaves anything else.
    const qint64 value = OSKValueReader::integerValue(entry.value(identifier));
    if (value == 0)
        entry.insert(identifier, integer(1));
    else if (value == 1)
        entry.insert(identifier, integer(0));
    (*_scheduleArray)[row] = entry;
    reloadTable();
    postEdited();
}

// ---- Selection and sorting ----

int TLConfigurator::selectedRow() const
{
    if (!_selectionModel)
        return -1;
    const QModelIndexList rows = _selectionModel->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool TLConfigurator::selectionShouldChangeInTableView()
{
    if (!_locked)
        return true;
    _selectionModel->deselectAll();
    return false;
}

void TLConfigurator::tableViewSelectionDidChange()
{
    const bool selected = selectedRow() >= 0;
    if (_deleteButton)
        _deleteButton->setEnabled(selected);
    if (_editButton)
        _editButton->setEnabled(selected);
}

bool TLConfigurator::sortOrderFlag()
{
    return sortOrder;
}

void TLConfigurator::setSortOrderFlag(bool flag)
{
    sortOrder = flag;
}

bool TLConfigurator::shouldSelectTableColumn(const QString &identifier)
{
    const bool order = sortOrder;
    sortOrder = !sortOrder;
    QVariantList &entries = scheduleArray();
    // Whether a comes strictly before b, before the order is applied.
    auto before = [&identifier](const QVariantMap &a, const QVariantMap &b) {
        if (identifier == infosColumn) {
            const qint64 ha = OSKValueReader::integerValue(a.value(actionHourKey));
            const qint64 hb = OSKValueReader::integerValue(b.value(actionHourKey));
            if (ha != hb)
                return ha < hb;
            return OSKValueReader::integerValue(a.value(actionMinuteKey)) <
                   OSKValueReader::integerValue(b.value(actionMinuteKey));
        }
        return OSKValueReader::isNonZero(a.value(identifier)) &&
               !OSKValueReader::isNonZero(b.value(identifier));
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const QVariant &a, const QVariant &b) {
        return order ? before(b.toMap(), a.toMap()) : before(a.toMap(), b.toMap());
    });
    reloadTable();
    return false;
}

// ---- Reordering ----

bool TLConfigurator::writeRowsToPasteboard(const QList<int> &rows, QMimeData *pasteboard)
{
    if (_locked || rows.isEmpty() || !pasteboard)
        return false;
    _draggedRow = rows.first();
    pasteboard->setData(pasteboardType, QByteArray());
    return rows.size() == 1;
}

Qt::DropAction TLConfigurator::validateDrop(int) const
{
    return Qt::MoveAction;
}

bool TLConfigurator::acceptDrop(int row)
{
    QVariantList &entries = scheduleArray();
    if (_draggedRow < 0 || _draggedRow >= entries.size())
        return false;
    const QVariant moved = entries.at(_draggedRow);
    entries.removeAt(_draggedRow);
    const int target = std::clamp(_draggedRow < row ? row - 1 : row, 0, int(entries.size()));
    entries.insert(target, moved);
    reloadTable();
    return true;
}

bool TLConfigurator::eventFilter(QObject *watched, QEvent *event)
{
    if (!_viewport || watched != _viewport.data())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        _pressPosition = static_cast<QMouseEvent *>(event)->position().toPoint();
        _verticalGesture = false;
        break;
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || _verticalGesture || !_tableView->dragEnabled())
            break;
        const QPoint moved = mouse->position().toPoint() - _pressPosition;
        if (moved.manhattanLength() >= QApplication::startDragDistance() &&
            std::abs(moved.y()) > std::abs(moved.x())) {
            _verticalGesture = true;
            _tableView->setDragEnabled(false);
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (_verticalGesture) {
            _verticalGesture = false;
            _tableView->setDragEnabled(true);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Cells, adding and deleting ----

int TLConfigurator::columnOf(const QString &identifier) const
{
    return int(columnIdentifiers.indexOf(identifier));
}

void TLConfigurator::makeColomnCheckBox(const QString &identifier)
{
    const int column = columnOf(identifier);
    if (column < 0)
        return;
    QAbstractItemDelegate *old = _tableView->itemDelegateForColumn(column);
    _tableView->setItemDelegateForColumn(column, new TLCheckBoxCell(!_locked, _tableView));
    if (old)
        old->deleteLater();
}

void TLConfigurator::makeColomnActionCell(const QString &identifier)
{
    const int column = columnOf(identifier);
    if (column < 0)
        return;
    QAbstractItemDelegate *old = _tableView->itemDelegateForColumn(column);
    auto *cell = new TLConfiguratorCell(_tableView);
    cell->setEnabled(!_locked);
    _tableView->setItemDelegateForColumn(column, cell);
    if (old)
        old->deleteLater();
}

void TLConfigurator::setLocked(bool locked)
{
    _locked = locked;
    if (_addButton)
        _addButton->setEnabled(!locked);
    tableViewSelectionDidChange();
    for (const QString &identifier : columnIdentifiers) {
        if (identifier == infosColumn)
            makeColomnActionCell(identifier);
        else
            makeColomnCheckBox(identifier);
    }
    _selectionModel->deselectAll();
    _tableView->viewport()->update();
}

void TLConfigurator::addSchedule()
{
    if (_locked)
        return;
    _isEditing = false;
    _isAdding = true;
    openEditSheetFor(newEmptySchedule());
}

void TLConfigurator::editSchedule()
{
    const int row = selectedRow();
    if (row < 0 || _locked)
        return;
    _isEditing = true;
    _isAdding = false;
    openEditSheetFor(scheduleArray().at(row).toMap());
}

void TLConfigurator::deleteSchedule()
{
    const int row = selectedRow();
    if (_locked || scheduleArray().size() < 2 || row < 0) {
        QApplication::beep();
        Q_EMIT beeped();
        return;
    }
    scheduleArray().removeAt(row);
    reloadTable();
    postEdited();
}
