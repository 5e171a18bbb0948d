/*
 * Drives the configurator's view inside a plain window the way a person would. The constructor
 * builds the configurator, counts its edited notifications and shows the window. The click helpers
 * turn a row and a column identifier into points on the table or its header. whileSheetOpen arms a
 * zero-delay timer before running the opening gesture, so the timer's slot runs inside the event
 * loop that the gesture enters, then finds the sheet, lets the test act on it and closes it. The
 * table and sheet helpers dereference the configurator, so they need isReady() to be true.
 */
#include "ConfiguratorHarness.h"

#include "TLConfiguratorModel.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

ConfiguratorHarness::ConfiguratorHarness()
{
    // Every test starts from the first click's order.
    TLScheduleList::setSortOrderFlag(false);
    _configurator = TLConfigurator::init();
    // When init fails, no observer is registered and no window is shown, and isReady() reports
    // false.
    if (!_configurator)
        return;
    // The lambda captures this, so the token is kept for the destructor to remove it before the
    // harness goes.
    _observer = OSKNotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::configuratorHasBeenEdited, std::nullopt,
        [this](const OSKNotification &) { ++_edited; });
    auto *layout = new QVBoxLayout(&_window);
    layout->addWidget(_configurator->configurationView());
    _window.resize(640, 360);
    _window.show();
    // A window that never shows is recorded as a failure, but construction still completes.
    if (!QTest::qWaitForWindowExposed(&_window, 30000))
        ADD_FAILURE() << "the window did not show";
}

ConfiguratorHarness::~ConfiguratorHarness()
{
    // A token of 0 means init failed and nothing was registered.
    if (_observer)
        OSKNotificationCenter::defaultCenter().removeObserver(_observer);
    // Destroys the configurator while the window holding its view still exists; left to member
    // order, _window would be destroyed first.
    _configurator.reset();
}

QTableView *ConfiguratorHarness::table() const
{
    return child<QTableView>("tableView");
}

QDialog *ConfiguratorHarness::sheet() const
{
    return _configurator->property("editSheet").value<QDialog *>();
}

QRect ConfiguratorHarness::cellRect(int row, const QString &identifier) const
{
    // An unknown identifier gives column -1, and so an invalid index.
    const int column = int(TLConfiguratorModel::columnIdentifiers.indexOf(identifier));
    return table()->visualRect(table()->model()->index(row, column));
}

void ConfiguratorHarness::clickCell(int row, const QString &identifier)
{
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellRect(row, identifier).center());
}

void ConfiguratorHarness::doubleClickCell(int row, const QString &identifier)
{
    const QPoint at = cellRect(row, identifier).center();
    // A plain click first, as a person's double-click begins with one, so its press reaches the
    // cell before the double-click does.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
}

void ConfiguratorHarness::clickHeader(const QString &identifier)
{
    QHeaderView *header = table()->horizontalHeader();
    const int column = int(TLConfiguratorModel::columnIdentifiers.indexOf(identifier));
    // The middle of the section in viewport coordinates, so horizontal scrolling is accounted for:
    // a section at 120 that is 80 wide is clicked at x 160.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void ConfiguratorHarness::clickButton(const char *name)
{
    auto *button = child<QPushButton>(name);
    // A missing button is skipped silently; under whileSheetOpen the final check then reports that
    // the sheet did not open.
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
}

void ConfiguratorHarness::whileSheetOpen(const std::function<void()> &open,
                                         const std::function<void(QDialog &)> &interact)
{
    // Set only once the sheet has been seen visible.
    bool interacted = false;
    // A timer of this call's own, so that a sheet that never opens leaves nothing pending behind it.
    QTimer poll;
    poll.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &_window, [&] {
        QDialog *s = sheet();
        const QDeadlineTimer deadline(30000);
        // Waits up to 30 s in 20 ms steps, processing events, for the sheet to appear.
        while (s && !s->isVisible() && !deadline.hasExpired())
            QTest::qWait(20);
        // Returns without a failure here; the check after open() reports it.
        if (!s || !s->isVisible())
            return;
        interacted = true;
        if (!QTest::qWaitForWindowExposed(s, 30000))
            ADD_FAILURE() << "the sheet did not show";
        interact(*s);
        // Rejecting ends the sheet's loop, so open() can return.
        if (s->isVisible())
            s->reject();
    });
    // With 0 ms the slot fires at the first event processing, which happens inside open().
    poll.start(0);
    open();
    poll.stop();
    EXPECT_TRUE(interacted) << "the sheet did not open";
}

QVariantMap ConfiguratorHarness::summaryAt(int row) const
{
    // The infos column's display data is a map, not text.
    const int column = int(TLConfiguratorModel::columnIdentifiers.indexOf(TLScheduleList::infosColumn));
    return table()->model()->index(row, column).data(Qt::DisplayRole).toMap();
}

QVariantMap ConfiguratorHarness::entry(const QString &type, const QVariant &hour, const QVariant &minute,
                                       const QVariantMap &extra)
{
    // Extra keys are inserted last and override these; for example, {"Active On Sunday", 0} turns
    // Sunday off.
    QVariantMap result{{TLScheduleKeys::isEnabled, 1},
                       {TLScheduleKeys::actionType, type},
                       {TLScheduleKeys::actionHour, hour},
                       {TLScheduleKeys::actionMinute, minute}};
    for (const QString &day : TLScheduleKeys::daysFromMonday)
        result.insert(day, 1);
    result.insert(extra);
    return result;
}
