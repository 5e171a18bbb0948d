/*
 * Runs OSKLoginItems against a temporary autostart folder. setLoginItem writes or removes the
 * .desktop item for an app path, and isLoginItem reports whether an item for that path exists. The
 * fixture's helpers write and read files there by name and list the folder's files sorted by name.
 */
#include "system/OSKLoginItems.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class OSKLoginItemsTest : public testing::Test
{
protected:
    // The autostart folder is created here. NeverCreatesTheFolder uses another path, which stays
    // absent.
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    QString folder() const { return _dir.path() + u"/autostart"_s; }
    // Only files, sorted by name, so the comparisons with literal lists do not depend on directory
    // order.
    QStringList items() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    void write(const QString &name, const QByteArray &contents) const
    {
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(folder() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir _dir;
    // Both paths hold blanks, so the item's Exec line must quote the executable.
    const QString app = u"/opt/tarnoly/Tarnoly Agent.app"_s;
    const QString executable = u"/opt/tarnoly/Tarnoly Agent.app/Contents/Linux/Tarnoly Agent"_s;
};

} // namespace

// The second call, with the last argument true, still leaves a single item, named after the app's
// last path part plus ".desktop". That item now holds X-Tarnoly-Hide=true, and the unrelated
// top.desktop stays byte for byte the same.
TEST_F(OSKLoginItemsTest, EnablingTwiceLeavesOneItemAndOthersUntouched)
{
    const QByteArray other = "[Desktop Entry]\nType=Application\nExec=/usr/bin/xterm -e top\nName=Top\n";
    write(u"top.desktop"_s, other);
    OSKLoginItems::setLoginItem(folder(), app, executable, true, false);
    OSKLoginItems::setLoginItem(folder(), app, executable, true, true);
    EXPECT_EQ(items(), (QStringList{u"Tarnoly Agent.app.desktop"_s, u"top.desktop"_s}));
    const QByteArray item = read(u"Tarnoly Agent.app.desktop"_s);
    EXPECT_TRUE(item.contains("Exec=\"/opt/tarnoly/Tarnoly Agent.app/Contents/Linux/Tarnoly Agent\"\n"))
        << item.constData();
    EXPECT_TRUE(item.contains("X-Tarnoly-Hide=true\n"));
    EXPECT_EQ(read(u"top.desktop"_s), other);
    EXPECT_TRUE(OSKLoginItems::isLoginItem(folder(), app));
}

// Removal goes by file name, wherever the copy lies; the test by full path.
TEST_F(OSKLoginItemsTest, ReplacesACopyFromAnotherFolderAndTellsItApart)
{
    // One item records another copy's path in X-Tarnoly-Path, and the other only names a "Tarnoly
    // Agent.app" in Exec. Neither counts for app, yet enabling removes both and leaves the new
    // item alone.
    write(u"old-agent.desktop"_s,
          "[Desktop Entry]\nType=Application\nX-Tarnoly-Path=/home/u/Tarnoly Agent.app\n"
          "Exec=\"/home/u/Tarnoly Agent.app/Contents/Linux/Tarnoly Agent\"\n");
    write(u"plain.desktop"_s,
          "[Desktop Entry]\nType=Application\nExec=\"/usr/local/bin/Tarnoly Agent.app\" --x\n");
    EXPECT_FALSE(OSKLoginItems::isLoginItem(folder(), app));

    OSKLoginItems::setLoginItem(folder(), app, executable, true, false);
    EXPECT_EQ(items(), QStringList{u"Tarnoly Agent.app.desktop"_s});
    EXPECT_TRUE(OSKLoginItems::isLoginItem(folder(), app));

    OSKLoginItems::setLoginItem(folder(), app, executable, false, false);
    EXPECT_TRUE(items().isEmpty());
    EXPECT_FALSE(OSKLoginItems::isLoginItem(folder(), app));
    // Disabling what is not there changes nothing.
    write(u"top.desktop"_s, "[Desktop Entry]\nExec=top\n");
    OSKLoginItems::setLoginItem(folder(), app, executable, false, false);
    EXPECT_EQ(items(), QStringList{u"top.desktop"_s});
}

TEST_F(OSKLoginItemsTest, NeverCreatesTheFolder)
{
    // Enabling into a folder that does not exist writes nothing and makes no folder.
    const QString absent = _dir.path() + u"/config/autostart"_s;
    OSKLoginItems::setLoginItem(absent, app, executable, true, false);
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_FALSE(OSKLoginItems::isLoginItem(absent, app));
}

// The running program's own item, in the folder that XDG_CONFIG_HOME names.
TEST_F(OSKLoginItemsTest, RegistersTheRunningProgram)
{
    // autostartFolder is XDG_CONFIG_HOME plus "/autostart", and the overloads without a folder
    // work there for the running program. The variable is unset at the end so later tests see the
    // normal folder.
    qputenv("XDG_CONFIG_HOME", _dir.path().toLocal8Bit());
    EXPECT_EQ(OSKLoginItems::autostartFolder(), folder());
    EXPECT_FALSE(OSKLoginItems::isLoginItem());
    OSKLoginItems::setLoginItem(true, false);
    EXPECT_TRUE(OSKLoginItems::isLoginItem());
    EXPECT_EQ(items().size(), 1);
    OSKLoginItems::setLoginItem(false, false);
    EXPECT_FALSE(OSKLoginItems::isLoginItem());
    qunsetenv("XDG_CONFIG_HOME");
}
