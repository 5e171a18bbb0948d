/*
 * Keeps the applications to quit in appsArray, a list of maps that each hold an application name
 * and a "Kill" integer, and serves as the data source of the table model it creates once the
 * interface file has loaded. Parameters fill appsArray, and writing back replaces only that key.
 * Adding through the open dialog or a drop, removing the selected rows and toggling the check box
 * all edit appsArray and then call reloadData. reloadData resets the model and updates the Remove
 * button.
 */
#include "OSKHaltwiseEditClass.h"

#include "OSKHaltwiseAppsModel.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInClass.h"
#include "system/OSKApplicationFile.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

TL_REGISTER_PLUGIN_CLASS(OSKHaltwiseEditClass)

OSKHaltwiseEditClass::OSKHaltwiseEditClass() = default;

OSKHaltwiseEditClass::~OSKHaltwiseEditClass()
{
    // The view may outlive the editor inside the sheet: it must not keep asking a destroyed source.
    if (_appsView && _appsView->model() == _model)
        _appsView->setModel(nullptr);
    // The model is built without a parent, so the editor deletes it here, after detaching the
    // view.
    delete _model;
}

QString OSKHaltwiseEditClass::text(const QString &key) const
{
    const OSKBundle *own = bundle();
    // Without a bundle, the key itself is shown untranslated.
    return own ? own->localizedString(key) : key;
}

void OSKHaltwiseEditClass::loadNib()
{
    // The setup below uses the view and the buttons, so it runs only after the interface file has
    // loaded.
    if (loadInterfaceFileNamedBy(interfaceFileKey))
        awakeFromNib();
}

void OSKHaltwiseEditClass::awakeFromNib()
{
    // A second call keeps the existing model instead of making another one.
    if (_model)
        return;
    // The titles follow the order of the model's column identifiers: name, then "Kill".
    _model =
        new OSKHaltwiseAppsModel(*this, {text(TLScheduleKeys::applicationName), text(TLScheduleKeys::kill)});
    _appsView->setModel(_model);
    _appsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _appsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _appsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _appsView->setAcceptDrops(true);
    _appsView->viewport()->setAcceptDrops(true);
    // Drop-only with copy matches the model's drop actions, so rows cannot be dragged out or
    // reordered.
    _appsView->setDragDropMode(QAbstractItemView::DropOnly);
    _appsView->setDefaultDropAction(Qt::CopyAction);
    _appsView->setDropIndicatorShown(true);
    _appsView->verticalHeader()->hide();
    _appsView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _appsView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(_appsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    _browseButton->setText(text(QStringLiteral("Add...")));
    _deleteButton->setText(text(QStringLiteral("Remove")));
    // Sets the Remove button for the initial empty selection.
    tableViewSelectionDidChange();
}

bool OSKHaltwiseEditClass::needsWakeUpByDefault() const
{
    return true;
}

QString OSKHaltwiseEditClass::actionString() const
{
    const QVariantList list = parameterValue(TLScheduleKeys::applicationsToQuit).toList();
    // An empty list falls back to the base class's string; otherwise only the first application is
    // named, so a list of Viewer then Editor gives "Viewer".
    if (list.isEmpty())
        return TLPrefPanePlugIn::actionString();
    return list.first().toMap().value(TLScheduleKeys::applicationName).toString();
}

QVariantMap OSKHaltwiseEditClass::defaultParameters() const
{
    return {};
}

void OSKHaltwiseEditClass::fillSetupInterfaceFromParameters()
{
    // A missing or non-list value gives an empty list.
    appsArray = parameterValue(TLScheduleKeys::applicationsToQuit).toList();
    reloadData();
    tableViewSelectionDidChange();
}

void OSKHaltwiseEditClass::fillParametersFromSetupInterface()
{
    // Only the list is this view's: the entry's other parameters (its flags, its warning) stay.
    QVariantMap parameters = this->parameters() ? *this->parameters() : QVariantMap();
    // If the entry has no parameters yet, the write starts from an empty map.
    parameters.insert(TLScheduleKeys::applicationsToQuit, appsArray);
    setParameters(parameters);
}

void OSKHaltwiseEditClass::addApps(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString name = OSKApplicationFile::applicationName(path);
        // Listed once: adding it again moves it to the end with "Kill" reset.
        appsArray.removeIf([&](const QVariant &entry) {
            return entry.toMap().value(TLScheduleKeys::applicationName) == name;
        });
        if (OSKApplicationFile::isApplication(path))
            appsArray.append(
                QVariantMap{{TLScheduleKeys::applicationName, name}, {TLScheduleKeys::kill, qint64(0)}});
    }
}

void OSKHaltwiseEditClass::browse()
{
    QWidget *parent = setupView()->window();
    // Desktop applications are named by their desktop files, which the system keeps in one folder.
    const QString filter = text(QStringLiteral("Applications")) + QStringLiteral(" (*.desktop);;") +
                           text(QStringLiteral("Application bundles")) + QStringLiteral(" (*.app *.APP);;") +
                           text(QStringLiteral("All files")) + QStringLiteral(" (*)");
    const QStringList chosen =
        QFileDialog::getOpenFileNames(parent, text(QStringLiteral("Choose the applications to quit")),
                                      OSKPaths::desktopEntryFolder, filter);
    // Cancelling the dialog returns no files, so the list and the table stay as they were.
    if (chosen.isEmpty())
        return;
    addApps(chosen);
    reloadData();
}

void OSKHaltwiseEditClass::deleteFile()
{
    QList<int> rows;
    for (const QModelIndex &index : _appsView->selectionModel()->selectedRows())
        rows.append(index.row());
    // Rows are removed from the highest down, so earlier removals do not shift later indices; a
    // selection of rows 1 and 3 removes row 3, then row 1.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : rows)
        if (row >= 0 && row < appsArray.size())
            appsArray.removeAt(row);
    // The old selection's row numbers no longer match the list, so it is cleared before the
    // reload.
    _appsView->clearSelection();
    reloadData();
}

int OSKHaltwiseEditClass::numberOfRowsInTableView() const
{
    return int(appsArray.size());
}

QVariant OSKHaltwiseEditClass::objectValue(const QString &identifier, int row) const
{
    // An out-of-range row gives an invalid value, which the model shows as an empty name and an
    // unchecked box.
    if (row < 0 || row >= appsArray.size())
        return {};
    return appsArray.at(row).toMap().value(identifier);
}

void OSKHaltwiseEditClass::setObjectValue(const QVariant &, const QString &identifier, int row)
{
    if (row < 0 || row >= appsArray.size())
        return;
    QVariantMap entry = appsArray.at(row).toMap();
    const qint64 current = OSKValueReader::integerValue(entry.value(identifier));
    // Only 0 and 1 flip (0 becomes 1, 1 becomes 0); any other stored value is left as it was,
    // though the entry is still written back.
    if (current == 0 || current == 1)
        entry.insert(identifier, qint64(1 - current));
    appsArray[row] = entry;
    reloadData();
}

void OSKHaltwiseEditClass::tableViewSelectionDidChange()
{
    // Also asked by the pane of an editor whose interface could not be loaded, which it never shows.
    if (!_model)
        return;
    _deleteButton->setEnabled(!_appsView->selectionModel()->selectedRows().isEmpty());
}

bool OSKHaltwiseEditClass::validateDrop(const QStringList &paths) const
{
    // An empty list passes, because all_of is true for an empty range.
    return std::all_of(paths.begin(), paths.end(),
                       [](const QString &path) { return OSKApplicationFile::isApplication(path); });
}

bool OSKHaltwiseEditClass::acceptDrop(const QStringList &paths)
{
    addApps(paths);
    reloadData();
    // Always reports success, since the model has already validated the paths.
    return true;
}

void OSKHaltwiseEditClass::reloadData()
{
    // Before the interface loads there is no model; the button update that follows then returns
    // early too.
    if (_model)
        _model->reload();
    tableViewSelectionDidChange();
}
