#include "ConfiguratorHarness.h"
#include "TLConfigurator.h"
#include "TLEditorRegistry.h"
#include "TLScheduleList.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPrefPanePlugInProtocol.h"
#include "widgets/TLConfiguratorCell.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The quit-applications editor in the schedule editor's sheet, used as a person would: files dropped on
// its table, its check boxes clicked, rows deleted, the entry saved.
namespace {

const QString Haltwise = u"com.tarnoly.plugin.Haltwise"_s;
const QString AppsKey = u"Applications to quit"_s;

QVariantMap app(const QString &name, qint64 kill)
{
    return {{u"Application name"_s, name}, {u"Kill"_s, kill}};
}

QVariantMap haltwiseEntry(const QVariantList &apps)
{
    QVariantMap parameters;
    if (!apps.isEmpty())
        parameters.insert(AppsKey, apps);
    return ConfiguratorHarness::entry(Haltwise, 8, 0, {{TLScheduleKeys::actionParameters, parameters}});
}

// The list as the editor holds it: the stored name (the tool tip) and Kill of each row.
QVariantList shown(QTableView *view)
{
    QVariantList rows;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        rows.append(
            app(view->model()->index(row, 0).data(Qt::ToolTipRole).toString(),
                view->model()->index(row, 1).data(Qt::CheckStateRole).toInt() == Qt::Checked ? 1 : 0));
    return rows;
}

class HaltwiseEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.isReady()) << "the pane bundle's interface file did not load";
        ASSERT_TRUE(h.configurator().registry().editorForIdentifier(Haltwise).has_value())
            << "Haltwise did not load";
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(QDir().mkpath(file(u"Mail.app/Contents"_s)));
        ASSERT_TRUE(QDir().mkpath(file(u"Documents"_s)));
        write(u"viewer.desktop"_s, "[Desktop Entry]\nType=Application\nExec=viewer\n", false);
        write(u"tool"_s, "#!/bin/sh\n", true);
        write(u"notes.txt"_s, "text\n", false);
    }
    QString file(const QString &name) const { return files.path() + u'/' + name; }
    void write(const QString &name, const QByteArray &contents, bool executable)
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    : QFile::ReadOwner | QFile::WriteOwner);
    }

    // Drags the files over the table's empty area; drops them when the table takes them. Whether it did.
    bool drop(QTableView *view, const QStringList &names)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &name : names)
            urls.append(QUrl::fromLocalFile(file(name)));
        data.setUrls(urls);
        QWidget *viewport = view->viewport();
        const QPoint at(viewport->width() / 2, viewport->height() - 4);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        const bool taken = enter.isAccepted() && move.isAccepted() && move.dropAction() == Qt::CopyAction;
        if (taken) {
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &dropped);
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(viewport, &leave);
        }
        return taken;
    }

    // A click on the check box of a row's "Kill" cell, where the style draws it.
    void clickKill(QTableView *view, int row)
    {
        const QModelIndex index = view->model()->index(row, 1);
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        option.displayAlignment = Qt::AlignCenter;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }

    void clickRow(QTableView *view, int row)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }

    ConfiguratorHarness h;
    QTemporaryDir files;
};

} // namespace

TEST_F(HaltwiseEditorTest, SummarisesAnEntryByItsFirstApplication)
{
    h.configurator().setScheduleArray(
        QVariantList{haltwiseEntry({app(u"Mail"_s, 0), app(u"xterm"_s, 1)}), haltwiseEntry({})});
    EXPECT_EQ(h.summaryAt(0).value(TLConfiguratorCell::actionKey).toString(), u"Mail"_s);
    EXPECT_EQ(h.summaryAt(1).value(TLConfiguratorCell::actionKey).toString(), u"-"_s);
}

TEST_F(HaltwiseEditorTest, EditsTheListByDropsClicksAndDeletion)
{
    h.configurator().setScheduleArray(QVariantList{haltwiseEntry({app(u"Mail"_s, 0), app(u"xterm"_s, 1)})});
    h.clickCell(0, TLScheduleList::infosColumn);
    h.whileSheetOpen(
        [&] { h.clickButton("editButton"); },
        [&](QDialog &sheet) {
            auto *view = sheet.findChild<QTableView *>(u"appsView"_s);
            auto *deleteButton = sheet.findChild<QPushButton *>(u"deleteButton"_s);
            ASSERT_TRUE(view && deleteButton);
            ASSERT_TRUE(view->isVisible());
            EXPECT_EQ(shown(view), (QVariantList{app(u"Mail"_s, 0), app(u"xterm"_s, 1)}));

            // A folder with an application, or a plain file with one: refused as a whole.
            EXPECT_FALSE(drop(view, {u"Documents"_s, u"Mail.app"_s}));
            EXPECT_FALSE(drop(view, {u"viewer.desktop"_s, u"notes.txt"_s}));
            EXPECT_EQ(view->model()->rowCount(), 2);
            // An executable without extension, and a desktop entry.
            EXPECT_TRUE(drop(view, {u"tool"_s, u"viewer.desktop"_s}));
            EXPECT_EQ(shown(view), (QVariantList{app(u"Mail"_s, 0), app(u"xterm"_s, 1), app(u"tool"_s, 0),
                                                 app(u"viewer"_s, 0)}));

            // The check box goes 0, 1 and back.
            clickKill(view, 2);
            EXPECT_EQ(shown(view).at(2), QVariant(app(u"tool"_s, 1)));
            clickKill(view, 2);
            EXPECT_EQ(shown(view).at(2), QVariant(app(u"tool"_s, 0)));
            clickKill(view, 0);
            EXPECT_EQ(shown(view).at(0), QVariant(app(u"Mail"_s, 1)));

            // Mail added again: once, at the end, its "Kill" back to 0.
            EXPECT_TRUE(drop(view, {u"Mail.app"_s}));
            EXPECT_EQ(shown(view), (QVariantList{app(u"xterm"_s, 1), app(u"tool"_s, 0), app(u"viewer"_s, 0),
                                                 app(u"Mail"_s, 0)}));

            EXPECT_FALSE(deleteButton->isEnabled());
            clickRow(view, 1);
            EXPECT_TRUE(deleteButton->isEnabled());
            QTest::mouseClick(deleteButton, Qt::LeftButton);
            EXPECT_FALSE(deleteButton->isEnabled());
            EXPECT_EQ(shown(view),
                      (QVariantList{app(u"xterm"_s, 1), app(u"viewer"_s, 0), app(u"Mail"_s, 0)}));
            QTest::mouseClick(sheet.findChild<QAbstractButton *>(u"saveButton"_s), Qt::LeftButton);
        });
    const QVariantMap parameters = h.entryAt(0).value(TLScheduleKeys::actionParameters).toMap();
    EXPECT_EQ(parameters.value(AppsKey).toList(),
              (QVariantList{app(u"xterm"_s, 1), app(u"viewer"_s, 0), app(u"Mail"_s, 0)}));
    EXPECT_EQ(h.summaryAt(0).value(TLConfiguratorCell::actionKey).toString(), u"xterm"_s);
}

// A new entry of this action wakes the machine unless the user says otherwise, and starts empty.
TEST_F(HaltwiseEditorTest, StartsANewEntryEmptyAndWaking)
{
    const std::optional<TLEditorRegistry::Editor> editor =
        h.configurator().registry().editorForIdentifier(Haltwise);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->prefPane->needsWakeUpByDefault());
    EXPECT_TRUE(editor->prefPane->defaultParameters().isEmpty());
}

// The editor is shared by every row and by the table's summaries, which repaint under the open sheet:
// Add shows no other entry's list, whatever row was drawn last, and stores none.
TEST_F(HaltwiseEditorTest, AddStartsEmptyWhateverRowTheTableDrewLast)
{
    h.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window()));
    h.configurator().setScheduleArray(
        QVariantList{haltwiseEntry({app(u"Mail"_s, 1)}), haltwiseEntry({app(u"xterm"_s, 0)})});
    h.whileSheetOpen(
        [&] { h.clickButton("addButton"); },
        [&](QDialog &sheet) {
            h.table()->viewport()->repaint();
            // The action picked with the keyboard, as a person going through the menu would.
            auto *menu = sheet.findChild<QComboBox *>(u"popUpType"_s);
            menu->setFocus();
            for (int step = 0; step < menu->count() && menu->currentText() != u"Quit applications"_s; ++step)
                QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->currentText(), u"Quit applications"_s);
            h.table()->viewport()->repaint();
            auto *view = sheet.findChild<QTableView *>(u"appsView"_s);
            ASSERT_TRUE(view && view->isVisible());
            EXPECT_EQ(shown(view), QVariantList());
            QTest::mouseClick(sheet.findChild<QAbstractButton *>(u"saveButton"_s), Qt::LeftButton);
        });
    ASSERT_EQ(h.configurator().scheduleArray().size(), 3);
    EXPECT_EQ(h.entryAt(2).value(TLScheduleKeys::actionType).toString(), Haltwise);
    EXPECT_EQ(h.entryAt(2).value(TLScheduleKeys::actionParameters).toMap().value(AppsKey).toList(),
              QVariantList());
}

// An application chosen by its desktop file is stored by its id, and listed by the file's name and icon.
TEST_F(HaltwiseEditorTest, ListsADesktopApplicationByItsNameAndIcon)
{
    ASSERT_TRUE(QDir().mkpath(file(u"data/applications"_s)));
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file(u"viewer.png"_s)));
    write(u"data/applications/org.example.Viewer.desktop"_s,
          "[Desktop Entry]\nType=Application\nName=Picture Viewer\nExec=viewer %U\nIcon=" +
              file(u"viewer.png"_s).toUtf8() + "\n",
          false);
    qputenv("XDG_DATA_HOME", file(u"data"_s).toLocal8Bit());
    h.configurator().setScheduleArray(
        QVariantList{haltwiseEntry({app(u"org.example.Viewer"_s, 0), app(u"xterm-absent"_s, 1)})});
    h.clickCell(0, TLScheduleList::infosColumn);
    h.whileSheetOpen([&] { h.clickButton("editButton"); },
                     [&](QDialog &sheet) {
                         auto *view = sheet.findChild<QTableView *>(u"appsView"_s);
                         ASSERT_TRUE(view);
                         const QModelIndex viewer = view->model()->index(0, 0);
                         EXPECT_EQ(viewer.data().toString(), u"Picture Viewer"_s);
                         EXPECT_EQ(viewer.data(Qt::ToolTipRole).toString(), u"org.example.Viewer"_s);
                         EXPECT_FALSE(viewer.data(Qt::DecorationRole).value<QIcon>().isNull());
                         // Without a desktop file, the stored name shows as it is.
                         EXPECT_EQ(view->model()->index(1, 0).data().toString(), u"xterm-absent"_s);
                         EXPECT_FALSE(view->model()->index(1, 0).data(Qt::DecorationRole).isValid());
                         sheet.reject();
                     });
    qunsetenv("XDG_DATA_HOME");
}
