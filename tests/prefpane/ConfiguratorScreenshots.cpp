// Draws the schedule table with a few entries, and the edit sheet open over it, into PNG files of the
// given folder: the real widgets, grabbed on whatever platform the program runs on.
#include "ConfiguratorHarness.h"
#include "TLScheduleList.h"
#include "foundation/TLScheduleKeys.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTableView>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The first argument names the folder, or the current directory is used; mkpath also creates
    // missing parent folders.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    ConfiguratorHarness h;
    // Exits with 1 before drawing anything.
    if (!h.isReady()) {
        std::fprintf(stderr, "the pane's interface file did not load\n");
        return 1;
    }
    // Parameters for the third entry, so that its summary shows both the startup and the wake.
    const QVariantMap startup{{QStringLiteral("Needs Startup"), 1}, {QStringLiteral("Needs Wake Up"), 1}};
    // Four entries: a sleep at 23:00 every day; a wake at 7:00 on weekdays; a wake at 9:30 on
    // weekends only, with startup; and a disabled sleep at 1:15.
    h.configurator().setScheduleArray(QVariantList{
        ConfiguratorHarness::entry(TLScheduleList::sleepPlugIn, 23, 0),
        ConfiguratorHarness::entry(
            TLScheduleList::wakeUpPlugIn, 7, 0,
            {{QStringLiteral("Active On Saturday"), 0}, {QStringLiteral("Active On Sunday"), 0}}),
        ConfiguratorHarness::entry(TLScheduleList::wakeUpPlugIn, 9, 30,
                                   {{TLScheduleKeys::actionParameters, startup},
                                    {QStringLiteral("Active On Monday"), 0},
                                    {QStringLiteral("Active On Tuesday"), 0},
                                    {QStringLiteral("Active On Wednesday"), 0},
                                    {QStringLiteral("Active On Thursday"), 0},
                                    {QStringLiteral("Active On Friday"), 0}}),
        ConfiguratorHarness::entry(TLScheduleList::sleepPlugIn, 1, 15, {{TLScheduleKeys::isEnabled, 0}})});
    h.window().setWindowTitle(QStringLiteral("Tarnoly"));
    h.window().resize(640, 300);
    // Lets the resize and the painting settle before the grab.
    QTest::qWait(200);
    bool saved = h.window().grab().save(folder + QStringLiteral("/schedule-table.png"));

    // Selects row 2, so that Edit opens on the 9:30 entry.
    h.clickCell(2, TLScheduleList::infosColumn);
    h.whileSheetOpen([&] { h.clickButton("editButton"); },
                     [&](QDialog &sheet) {
                         QTest::qWait(200);
                         // Combined with the earlier result, so that a failure to save either
                         // image ends in exit code 1.
                         saved = sheet.grab().save(folder + QStringLiteral("/schedule-sheet.png")) && saved;
                         sheet.reject();
                     });
    return saved ? 0 : 1;
}
