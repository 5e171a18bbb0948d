// Draws the edit sheet open on a quit-applications entry into a PNG file of the given folder: the real
// widgets, grabbed on whatever platform the program runs on.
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
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    ConfiguratorHarness h;
    if (!h.isReady()) {
        std::fprintf(stderr, "the pane's interface file did not load\n");
        return 1;
    }
    // One record of the applications list; kill is 0 or 1.
    const auto application = [](const char *name, int kill) {
        return QVariantMap{{QStringLiteral("Application name"), QString::fromLatin1(name)},
                           {QStringLiteral("Kill"), kill}};
    };
    // Four applications, the last two with Kill at 1.
    const QVariantMap parameters{
        {QStringLiteral("Applications to quit"),
         QVariantList{application("firefox-esr", 0), application("org.gnome.TextEditor", 0),
                      application("xterm", 1), application("backup-sync", 1)}},
        {QStringLiteral("Needs Wake Up"), 1}};
    h.configurator().setScheduleArray(
        QVariantList{ConfiguratorHarness::entry(QStringLiteral("com.tarnoly.plugin.Haltwise"), 18, 30,
                                                {{TLScheduleKeys::actionParameters, parameters}})});
    h.window().setWindowTitle(QStringLiteral("Tarnoly"));
    h.window().resize(640, 300);
    QTest::qWait(200);

    // Starts false, so a sheet that never opens ends in exit code 1.
    bool saved = false;
    // Selects row 0, the only entry, so that Edit opens on it.
    h.clickCell(0, TLScheduleList::infosColumn);
    h.whileSheetOpen([&] { h.clickButton("editButton"); },
                     [&](QDialog &sheet) {
                         // Row 2, xterm, is selected, so the picture shows a selection; without
                         // the view, the grab goes on unselected.
                         if (auto *view = sheet.findChild<QTableView *>(QStringLiteral("appsView")))
                             view->selectRow(2);
                         QTest::qWait(200);
                         // The exit code rests on this save alone.
                         saved = sheet.grab().save(folder + QStringLiteral("/haltwise-sheet.png"));
                         sheet.reject();
                     });
    return saved ? 0 : 1;
}
