/*
 * Loads interface files through the shared OSKUiInterfaceLoader with a controller as owner, and
 * checks that every outlet ends up bound. An outlet here is a writable QObject-pointer property of
 * the owner. The first test finds every .ui file under the source folders, requires a row in
 * shippedInterfaceFiles for each one, and runs each row the way its process builds that
 * controller. The second test uses a small owner and a file written per case. It checks that a
 * failed load reports an error starting with the file's path and naming the outlet, and that it
 * leaves every outlet null.
 */
#include "widgets/OSKUiInterfaceLoader.h"

#include "BezelView.h"
#include "BezelWindow.h"
#include "TLConfigurator.h"
#include "TLPaneBundle.h"
#include "TLPrefPaneController.h"
#include "foundation/OSKBundle.h"
#include "plugins/TLPlugInLoader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The outlets of an owner that no object was bound to.
QStringList unboundOutlets(const QObject &owner)
{
    // An outlet counts as unbound while its property still reads as a null QObject pointer.
    // Read-only and non-pointer properties are skipped.
    QStringList unbound;
    const QMetaObject *meta = owner.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && (property.metaType().flags() & QMetaType::PointerToQObject) &&
            !property.read(&owner).value<QObject *>())
            unbound.append(QString::fromLatin1(property.name()));
    }
    return unbound;
}

// An interface file loaded the way its process loads it: the owner, what the load answered, and the
// file's top-level object when nothing else owns it.
struct Loaded
{
    std::unique_ptr<QObject> owner;
    // Starts as a failure with an empty message, so a row that never sets it fails the has_value
    // assertion.
    tl::expected<QObject *, QString> root = tl::unexpected(QString());
    // Declared after owner, so it is destroyed first and the file's top-level object goes before
    // its controller.
    std::unique_ptr<QObject> ownedRoot;
};

Loaded loadWithOwner(std::unique_ptr<QObject> owner, const QString &file, QObject *parent = nullptr)
{
    Loaded loaded;
    loaded.owner = std::move(owner);
    loaded.root = OSKUiInterfaceLoader::sharedInstance().load(file, loaded.owner.get(), parent);
    // When a parent is given, the test leaves the top-level object to it and keeps no owning
    // pointer.
    if (loaded.root && !parent)
        loaded.ownedRoot.reset(*loaded.root);
    return loaded;
}

QString sourceFile(const QString &relative)
{
    return QStringLiteral(SOURCE_DIR "/") + relative;
}

// Every interface file that ships, with the controller class its process binds it to.
const std::map<QString, std::function<Loaded()>> shippedInterfaceFiles{
    {u"prefpane/TLPrefPane.ui"_s,
     [] {
         return loadWithOwner(std::make_unique<TLPrefPaneController>(),
                              sourceFile(u"prefpane/TLPrefPane.ui"_s));
     }},
    // The configurator is only made with its interface, from the staged pane bundle's copy of the file.
    {u"prefpane/Configurator.ui"_s,
     [] {
         // TLConfigurator::init loads its own interface, so there is no separate load. The
         // controller itself stands as the root, and a null controller becomes the failure.
         Loaded loaded;
         loaded.owner = TLConfigurator::init();
         if (loaded.owner)
             loaded.root = loaded.owner.get();
         else
             loaded.root = tl::unexpected(u"the configurator could not load its interface file"_s);
         return loaded;
     }},
    {u"agent/BezelWindowController.ui"_s,
     [] {
         auto window = std::make_unique<BezelWindow>();
         QWidget *view = window->view();
         // The file is loaded with the window's view as its parent, so ownedRoot is left empty.
         return loadWithOwner(std::move(window), sourceFile(u"agent/BezelWindowController.ui"_s), view);
     }},
    {u"plugins/haltwise/Haltwise.ui"_s,
     [] {
         const OSKBundle *pane = TLPaneBundle::bundle();
         std::unique_ptr<QObject> editor;
         // The Haltwise editor is one of the plug-ins in the staged pane's PlugIns folder, picked
         // out by its identifier.
         for (TLPlugInLoader::LoadedPlugIn &plugIn : TLPlugInLoader::loadPlugInsInFolder(
                  pane->contentsPath() + u"/PlugIns"_s, TLPlugInSide::Editor)) {
             if (plugIn.identifier == u"com.tarnoly.plugin.Haltwise"_s)
                 editor = std::move(plugIn.instance);
         }
         if (!editor) {
             Loaded missing;
             missing.root = tl::unexpected(u"the staged pane holds no Haltwise editor"_s);
             return missing;
         }
         return loadWithOwner(std::move(editor), sourceFile(u"plugins/haltwise/Haltwise.ui"_s));
     }},
};

} // namespace

// A renamed object in a file, or an outlet added to a controller and not to its file, fails here
// rather than as a null control in front of a person.
TEST(OSKUiInterfaceLoader, EveryShippedInterfaceFileBindsEveryOutletOfItsController)
{
    QStringList shipped;
    // Each .ui file is listed relative to SOURCE_DIR, the same form as the map's keys.
    for (const QString &folder : {u"agent"_s, u"host"_s, u"kit"_s, u"plugins"_s, u"prefpane"_s, u"tools"_s}) {
        QDirIterator files(sourceFile(folder), {u"*.ui"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            shipped.append(QDir(QStringLiteral(SOURCE_DIR)).relativeFilePath(files.next()));
    }
    // A std::map yields its keys in sorted order, so sorting the found files makes the two lists
    // comparable.
    shipped.sort();
    QStringList covered;
    for (const auto &[file, load] : shippedInterfaceFiles)
        covered.append(file);
    EXPECT_EQ(shipped, covered) << "every shipped interface file needs its row here";

    for (const auto &[file, load] : shippedInterfaceFiles) {
        SCOPED_TRACE(file.toStdString());
        const Loaded loaded = load();
        ASSERT_TRUE(loaded.root.has_value()) << qPrintable(loaded.root.error());
        ASSERT_NE(loaded.owner, nullptr);
        EXPECT_EQ(unboundOutlets(*loaded.owner), QStringList());
    }
}

namespace {

// An owner with two outlets, as a controller declares them.
class TwoOutlets : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QLabel *title MEMBER _title)
    Q_PROPERTY(QPushButton *okButton MEMBER _okButton)

public:
    // Both outlets start null, so a test can tell a bound outlet from one the load left alone.
    QLabel *_title = nullptr;
    QPushButton *_okButton = nullptr;
};

QByteArray interfaceWith(const QByteArray &children)
{
    // Wraps the children in a QWidget named root, giving a complete interface file around them.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Form</class><widget class="QWidget" name="root">)" +
           children + "</widget></ui>";
}

} // namespace

TEST(OSKUiInterfaceLoader, FailsNamingTheFileAndTheOutletItCannotBindAndBindsNothing)
{
    const QByteArray title = R"(<widget class="QLabel" name="title"/>)";
    const QByteArray okButton = R"(<widget class="QPushButton" name="okButton"/>)";
    const QByteArray okLabel = R"(<widget class="QLabel" name="okButton"/>)";
    struct Case
    {
        const char *name;
        QByteArray contents;
        QString expectedInError; // empty: the load succeeds
    };
    const Case cases[] = {
        {"complete", interfaceWith(title + okButton), {}},
        {"an outlet's object renamed", interfaceWith(title + R"(<widget class="QPushButton" name="ok"/>)"),
         u"no object named \"okButton\" for the outlet of TwoOutlets"_s},
        {"an outlet's object of another class", interfaceWith(title + okLabel),
         u"the object \"okButton\" is a QLabel, the outlet of TwoOutlets needs a QPushButton"_s},
        {"not an interface file", "<ui", u"Form.ui: "_s},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"Form.ui"_s);
        QFile file(path);
        // Truncate is needed because every case rewrites the same path, and a shorter file would
        // otherwise keep the tail of the previous one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();

        TwoOutlets owner;
        const tl::expected<QObject *, QString> root =
            OSKUiInterfaceLoader::sharedInstance().load(path, &owner, nullptr);
        // On success the test owns the built tree, since no parent was given; on failure it holds
        // nullptr.
        std::unique_ptr<QObject> built(root.value_or(nullptr));
        if (c.expectedInError.isEmpty()) {
            ASSERT_TRUE(root.has_value()) << qPrintable(root.error());
            EXPECT_NE(owner._title, nullptr);
            EXPECT_NE(owner._okButton, nullptr);
            continue;
        }
        ASSERT_FALSE(root.has_value());
        // Every failure message starts with the file's path and a colon. For "<ui" the expected
        // text is only the file name and a colon, so this prefix is all that case checks.
        EXPECT_TRUE(root.error().startsWith(path + u": "_s)) << qPrintable(root.error());
        EXPECT_TRUE(root.error().contains(c.expectedInError)) << qPrintable(root.error());
        EXPECT_EQ(owner._title, nullptr) << "an outlet was bound by a load that failed";
        EXPECT_EQ(owner._okButton, nullptr);
    }

    TwoOutlets owner;
    // A file that does not exist also fails, and its message still starts with the path.
    const auto missing =
        OSKUiInterfaceLoader::sharedInstance().load(dir.filePath(u"Absent.ui"_s), &owner, nullptr);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().startsWith(dir.filePath(u"Absent.ui"_s))) << qPrintable(missing.error());
}

#include "OSKUiInterfaceLoaderTest.moc"
