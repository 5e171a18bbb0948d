/*
 * Tests TLPrefPaneController the way the settings application builds it, in a temporary root where
 * no daemon runs. makePane keeps the application's order of steps. It gives the pane lock a
 * counting authority, initialises the pane from the bundle and loads the interface file. Then it
 * calls awakeFromNib, puts the main view in a window of its own and hands that window to the pane.
 * Each test writes the preferences file, calls didSelect, finds controls by object name, and ends
 * with willUnselect. Modal questions are answered by a timer polling the active modal widget, and
 * TLPaneLockTest drives the padlock's lock without the pane.
 */
#include "TLPrefPaneController.h"
#include "ConfigurationFolderTest.h"
#include "TLConfigurator.h"
#include "TemporaryRoot.h"

#include "TLPaneBundle.h"
#include "TLPaneLock.h"
#include "TLProcessStatusPoller.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKUserDefaults.h"
#include "system/backends/OSKAuthority.h"
#include "widgets/OSKUiInterfaceLoader.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The pane as the settings application builds it, on the offscreen platform, in a root of its own where
// no daemon runs; the padlock's authority is a stand-in that counts what it was asked.
namespace {

// Shared by reference with every CountingAuthority built from it, so a test can change allow or
// read the counts after the authority has gone into the lock.
struct AuthorityAnswers
{
    // The answer authorizeProcess gives; false means a refusal.
    bool allow = false;
    int checks = 0;
    int authorizations = 0;
};

// isProcessAuthorized always says no, so every unlock that reaches the authority ends in
// authorizeProcess. The two counters show whether the authority was consulted at all.
class CountingAuthority : public OSKAuthority
{
public:
    explicit CountingAuthority(AuthorityAnswers &answers)
        : _answers(answers)
    {}
    bool isProcessAuthorized(qint64, qint64, const QString &) override
    {
        ++_answers.checks;
        return false;
    }
    bool authorizeProcess(qint64, qint64, const QString &) override
    {
        ++_answers.authorizations;
        return _answers.allow;
    }

private:
    // The referenced answers must outlive the authority; panes in test bodies and TLPaneLockTest's
    // lock are both destroyed before the fixture's answers.
    AuthorityAnswers &_answers;
};

// Answers every question the pane asks with the first of the named buttons that the question has, and
// keeps the names of the questions asked.
class QuestionAnswerer
{
public:
    // Polls every 5 ms once built. Timer ticks arrive only while the event loop runs, such as
    // inside a question's modal loop, so the answerer must exist before the call that asks.
    explicit QuestionAnswerer(QStringList buttons)
        : _buttons(std::move(buttons))
    {
        QObject::connect(&_timer, &QTimer::timeout, [this] { answer(); });
        _timer.start(5);
    }
    QStringList asked;

private:
    void answer()
    {
        // Anything but a visible QMessageBox, including no modal widget at all, lets the tick pass
        // without effect.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Recorded before answering, so a rejected question still appears in asked.
        asked << box->objectName();
        // Buttons are matched by object name, in list order, and the first present one is clicked.
        // With an empty list, every question is closed through reject().
        for (const QString &name : std::as_const(_buttons)) {
            if (auto *button = box->findChild<QAbstractButton *>(name)) {
                button->click();
                return;
            }
        }
        box->reject();
    }

    QStringList _buttons;
    // Destroyed with the answerer, which ends the polling at the close of the scope that made it.
    QTimer _timer;
};

// The process's own defaults (the padlock's marker) live in a folder of the test's.
class TLPrefPaneControllerTest : public ConfigurationFolderTest
{
protected:
    void SetUp() override
    {
        // These defaults persist across tests, so removing the marker makes every test start
        // locked unless it sets the marker itself.
        OSKUserDefaults::standardUserDefaults().removeObjectForKey(TLPaneLock::lockKey);
        // The log folder must exist in the temporary root for the pane's log lines, which one test
        // reads back.
        system.makeParent(OSKPaths::logFile);
    }

    // Returns null at the first failing step so the caller's ASSERT_TRUE stops the test.
    std::unique_ptr<TLPrefPaneController> makePane()
    {
        auto pane = std::make_unique<TLPrefPaneController>();
        // Set before initWithBundle so that any authorization during setup reaches the counting
        // authority.
        pane->paneLock().setAuthority(std::make_unique<CountingAuthority>(answers));
        OSKBundle *bundle = TLPaneBundle::bundle();
        if (!bundle || !pane->initWithBundle(bundle))
            return nullptr;
        // An empty optional from the loader, or a top object that is not a QWidget, leaves root
        // null and makePane returns null. Keeping the widget in root ties its lifetime to the
        // fixture.
        root.reset(qobject_cast<QWidget *>(
            OSKUiInterfaceLoader::sharedInstance()
                .load(bundle->pathForResource(TLPrefPaneController::interfaceFileName, u"ui"_s), pane.get(),
                      nullptr)
                .value_or(nullptr)));
        // A null mainView means loading the interface did not give the pane its view.
        if (!root || !pane->mainView())
            return nullptr;
        pane->awakeFromNib();
        // A window of its own for each pane, as each run of the application has.
        window = std::make_unique<QWidget>();
        (new QVBoxLayout(window.get()))->addWidget(pane->mainView());
        // child<> searches this window, so controls can be found only after the main view is
        // placed here.
        pane->setTlPrefPaneWindow(window.get());
        return pane;
    }
    // Gives null when no child has that name and type; the tests dereference the result directly.
    template<typename T> T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    // Creates the file's folder first; false from either step lets callers ASSERT on the write.
    bool writePreferences(const QVariantMap &preferences) const
    {
        return system.makeParent(OSKPaths::preferencesFile) &&
               OSKPropertyList::writeFile(preferences, system.file(OSKPaths::preferencesFile), {false, 0644});
    }

    // Paths from OSKPaths resolve under this root through system.file and system.read.
    TemporaryRoot system;
    AuthorityAnswers answers;
    // Members are destroyed in reverse order, so window, which holds the main view, goes before
    // root.
    std::unique_ptr<QWidget> root;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(TLPrefPaneControllerTest, ReadsEachKeyAsItsControlWants)
{
    struct Case
    {
        qint64 checkUpdates, frequency, showInMenuBar;
        bool checkUpdatesOn;
        int frequencyIndex;
        bool menuOn;
    };
    // Frequency 5 lies beyond the menu and reads as item 0, -1 selects nothing, and 2 selects item
    // 2. The same value 2 reads as on for Check Updates but off for Show In Menu Bar.
    const QList<Case> cases = {
        {2, 5, 2, true, 0, false},   // above the menu reads as its first item; 2 is on or off by the rule
        {0, -1, 1, false, -1, true}, // below zero selects nothing
        {1, 2, 0, true, 2, false},
    };
    for (const Case &c : cases) {
        // Each case has a different frequency, so it labels the pass.
        SCOPED_TRACE(c.frequency);
        ASSERT_TRUE(writePreferences({{u"Check Updates"_s, c.checkUpdates},
                                      {u"Check Updates Frequency"_s, c.frequency},
                                      {u"Show In Menu Bar"_s, c.showInMenuBar},
                                      {u"Schedule Array"_s, QVariantList()}}));
        std::unique_ptr<TLPrefPaneController> pane = makePane();
        ASSERT_TRUE(pane);
        // didSelect reads the file into the controls; since nothing differs from the file yet,
        // apply and revert stay disabled.
        pane->didSelect();
        EXPECT_EQ(child<QCheckBox>("checkUpdateAtStartup")->isChecked(), c.checkUpdatesOn);
        EXPECT_EQ(child<QComboBox>("popUpUpdate")->currentIndex(), c.frequencyIndex);
        EXPECT_EQ(child<QCheckBox>("menuCheck")->isChecked(), c.menuOn);
        EXPECT_FALSE(child<QPushButton>("applyButton")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("revertButton")->isEnabled());
        EXPECT_TRUE(child<QCheckBox>("networkAdminCheck")->isHidden());
        // The pane is left before the loop's next pass builds another; makePane also replaces root
        // and window.
        pane->willUnselect();
    }
}

TEST_F(TLPrefPaneControllerTest, WithoutTheDaemonASaveWritesNothingAndKeepsTheEditsToApply)
{
    const QVariantMap written{{u"Check Updates Frequency"_s, qint64(-1)},
                              {u"Show In Menu Bar"_s, qint64(1)},
                              {u"Left Behind"_s, u"stale"_s},
                              {u"Schedule Array"_s, QVariantList()}};
    ASSERT_TRUE(writePreferences(written));
    // Raw bytes are kept so the later check proves the file untouched byte for byte.
    const QByteArray before = system.read(OSKPaths::preferencesFile);
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    pane->didSelect();
    child<QCheckBox>("menuCheck")->setChecked(false);
    // Marks the control as changed, the step the pane relies on to enable apply.
    pane->setNeedsSave(child<QCheckBox>("menuCheck"));
    // With no daemon the save fails; apply and revert stay enabled so the edit can still be
    // applied or undone.
    pane->applyNow(child<QPushButton>("applyButton"));

    EXPECT_EQ(system.read(OSKPaths::preferencesFile), before);
    EXPECT_TRUE(child<QPushButton>("applyButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("revertButton")->isEnabled());
    // What would have gone to the daemon: the six keys only, the unselected frequency as -1.
    const QVariantMap sent = pane->preferences();
    EXPECT_EQ(sent.size(), 6);
    EXPECT_FALSE(sent.contains(u"Left Behind"_s));
    EXPECT_EQ(sent.value(u"Check Updates Frequency"_s).toLongLong(), -1);
    EXPECT_EQ(sent.value(u"Show In Menu Bar"_s).toLongLong(), 0);
    EXPECT_EQ(sent.value(u"Enable Network Administration"_s).toLongLong(), 0);

    // Revert reads the file back.
    pane->revert(child<QPushButton>("revertButton"));
    EXPECT_TRUE(child<QCheckBox>("menuCheck")->isChecked());
    EXPECT_FALSE(child<QPushButton>("applyButton")->isEnabled());
    pane->willUnselect();
}

TEST_F(TLPrefPaneControllerTest, WithoutAFileTheControlsTakeTheDefaultsAndTheTableItsProposals)
{
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    pane->didSelect();
    EXPECT_TRUE(child<QCheckBox>("checkUpdateAtStartup")->isChecked());
    EXPECT_EQ(child<QComboBox>("popUpUpdate")->currentIndex(), 0);
    EXPECT_TRUE(child<QCheckBox>("menuCheck")->isChecked());
    // Without a file, the schedule table is filled with two proposed entries.
    EXPECT_EQ(pane->configurator()->scheduleArray().size(), 2);
    EXPECT_TRUE(system.read(OSKPaths::logFile).contains("No preferences. Creating defaults..."));
    // Defaults are shown, not written, when the pane is selected.
    EXPECT_FALSE(QFile::exists(system.file(OSKPaths::preferencesFile)));
    // Offered as proposals: closing untouched asks nothing and leaves them unsaved.
    EXPECT_FALSE(child<QLabel>("proposalLabel")->isHidden());
    // Proposals are not unapplied changes; the empty answerer would reject any question, so an
    // empty asked proves none was shown.
    EXPECT_FALSE(pane->hasUnappliedChanges());
    QuestionAnswerer answerer({});
    EXPECT_TRUE(pane->shouldUnselect());
    EXPECT_TRUE(answerer.asked.isEmpty());
    pane->willUnselect();
    EXPECT_FALSE(QFile::exists(system.file(OSKPaths::preferencesFile)));
}

// Unlocked, the proposals a daemon-made file without a schedule brings can be applied as they stand.
TEST_F(TLPrefPaneControllerTest, ProposalsCanBeAppliedUntouchedAndAFileScheduleIsNoProposal)
{
    // The marker opens the pane unlocked for both passes.
    OSKUserDefaults::standardUserDefaults().setObject(TLPaneLock::lockMarker, TLPaneLock::lockKey);
    // Each pass rewrites the file and builds a new pane.
    for (const bool withSchedule : {false, true}) {
        SCOPED_TRACE(withSchedule);
        QVariantMap written{{u"Show In Menu Bar"_s, qint64(1)}};
        if (withSchedule)
            written.insert(u"Schedule Array"_s,
                           QVariantList{QVariantMap{{u"Action Type"_s, u"com.tarnoly.plugin.Sleep"_s}}});
        ASSERT_TRUE(writePreferences(written));
        std::unique_ptr<TLPrefPaneController> pane = makePane();
        ASSERT_TRUE(pane);
        pane->didSelect();
        EXPECT_EQ(child<QLabel>("proposalLabel")->isHidden(), withSchedule);
        // Without a schedule in the file, apply is enabled even though nothing was changed, so the
        // proposals can be saved as they are.
        EXPECT_EQ(child<QPushButton>("applyButton")->isEnabled(), !withSchedule);
        EXPECT_FALSE(child<QPushButton>("revertButton")->isEnabled());
        EXPECT_FALSE(pane->hasUnappliedChanges());
        pane->willUnselect();
    }
}

// Closing with changes asks (Apply, Don't Apply, Cancel); without changes, or with a change undone, it
// asks nothing. Without a daemon Apply cannot save: the window stays, and says why.
TEST_F(TLPrefPaneControllerTest, ClosingAsksOnlyAboutChangesAndEachAnswerDoesWhatItSays)
{
    ASSERT_TRUE(
        writePreferences({{u"Show In Menu Bar"_s, qint64(1)}, {u"Schedule Array"_s, QVariantList()}}));
    // Unlocked, so menuCheck accepts clicks.
    OSKUserDefaults::standardUserDefaults().setObject(TLPaneLock::lockMarker, TLPaneLock::lockKey);
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    window->show();
    pane->didSelect();
    auto *menuCheck = child<QCheckBox>("menuCheck");
    {
        QuestionAnswerer answerer({});
        EXPECT_TRUE(pane->shouldUnselect());
        // Changed and changed back: nothing to apply.
        menuCheck->click();
        // Two clicks bring the box back to the file's value, so there is nothing to apply and
        // nothing to ask.
        menuCheck->click();
        EXPECT_TRUE(pane->shouldUnselect());
        EXPECT_TRUE(answerer.asked.isEmpty());
    }
    // The one edit all three cases start from; it is still pending when each case begins.
    menuCheck->click();
    struct Case
    {
        const char *answer;
        bool closes;
        QStringList asked;
    };
    // Apply cannot save without a daemon, so it raises a second alert and the window stays.
    const QList<Case> cases = {
        {"unappliedCancel", false, {u"unappliedChangesAlert"_s}},
        {"unappliedApply", false, {u"unappliedChangesAlert"_s, u"saveRefusedAlert"_s}},
        {"unappliedDiscard", true, {u"unappliedChangesAlert"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case answers the first question with its button. The saveRefusedOK entry is reached
        // only by the Apply case's follow-up alert.
        QuestionAnswerer answerer({QString::fromLatin1(c.answer), u"saveRefusedOK"_s});
        EXPECT_EQ(pane->shouldUnselect(), c.closes);
        EXPECT_EQ(answerer.asked, c.asked);
        // No answer resets the control: Cancel and the refused Apply keep the edit, and Discard
        // closes without reverting it.
        EXPECT_FALSE(menuCheck->isChecked());
    }
    // The file still holds Show In Menu Bar as 1, so none of the answers saved anything.
    EXPECT_EQ(system.read(OSKPaths::preferencesFile).contains("Show In Menu Bar"), true);
    EXPECT_EQ(
        OSKPropertyList::readDictionary(system.file(OSKPaths::preferencesFile))->value(u"Show In Menu Bar"_s),
        QVariant::fromValue<qint64>(1));
    pane->willUnselect();
}

// A file changed since the window read it is not overwritten unasked: Reload shows it, Cancel keeps the
// window's changes.
TEST_F(TLPrefPaneControllerTest, ASaveOverAFileChangedElsewhereAsksToReloadOrReplace)
{
    ASSERT_TRUE(writePreferences({{u"Check Updates"_s, qint64(1)},
                                  {u"Show In Menu Bar"_s, qint64(1)},
                                  {u"Schedule Array"_s, QVariantList()}}));
    OSKUserDefaults::standardUserDefaults().setObject(TLPaneLock::lockMarker, TLPaneLock::lockKey);
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    window->show();
    pane->didSelect();
    // The menu goes from the file's 1, checked, to unchecked.
    child<QCheckBox>("menuCheck")->click();
    // Rewritten after didSelect read it, with Check Updates now 0, so the next save finds a
    // changed file and asks first.
    ASSERT_TRUE(writePreferences({{u"Show In Menu Bar"_s, qint64(1)}, {u"Check Updates"_s, qint64(0)}}));
    {
        QuestionAnswerer answerer({u"outsideCancel"_s});
        // Cancel writes nothing: the window keeps its edit (menu off) and its earlier reading of
        // Check Updates (on).
        EXPECT_FALSE(pane->savePrefs());
        EXPECT_EQ(answerer.asked, QStringList{u"outsideChangeAlert"_s});
        EXPECT_FALSE(child<QCheckBox>("menuCheck")->isChecked());
        EXPECT_TRUE(child<QCheckBox>("checkUpdateAtStartup")->isChecked());
    }
    {
        QuestionAnswerer answerer({u"outsideReload"_s});
        // Reload also writes nothing, but the controls now show the file: menu on, Check Updates
        // off, and no changes left.
        EXPECT_FALSE(pane->savePrefs());
        EXPECT_EQ(answerer.asked, QStringList{u"outsideChangeAlert"_s});
        EXPECT_TRUE(child<QCheckBox>("menuCheck")->isChecked());
        EXPECT_FALSE(child<QCheckBox>("checkUpdateAtStartup")->isChecked());
        EXPECT_FALSE(pane->hasUnappliedChanges());
    }
    pane->willUnselect();
}

TEST_F(TLPrefPaneControllerTest, ThePadlockAsksOnceAndItsMarkerOutlivesThePane)
{
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    pane->didSelect();
    // SetUp removed the marker, so the pane starts locked with editing controls disabled.
    EXPECT_FALSE(child<QPushButton>("authButton")->isChecked());
    EXPECT_FALSE(child<QPushButton>("addButton")->isEnabled());

    // Refused: still locked, nothing to edit, and the window says so.
    pane->toggleAuth(child<QPushButton>("authButton"));
    EXPECT_EQ(answers.authorizations, 1);
    EXPECT_FALSE(pane->prefsAreUnlocked());
    EXPECT_EQ(
        child<QLabel>("lockDescLabel")->text(),
        u"Changes were not allowed: the authorization was refused or cancelled. Click the padlock to try "
        u"again."_s);
    EXPECT_FALSE(child<QCheckBox>("menuCheck")->isEnabled());

    answers.allow = true;
    pane->toggleAuth(child<QPushButton>("authButton"));
    EXPECT_TRUE(pane->prefsAreUnlocked());
    EXPECT_TRUE(child<QPushButton>("authButton")->isChecked());
    EXPECT_TRUE(child<QPushButton>("addButton")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("menuCheck")->isEnabled());
    // The marker is read back through its literal key and value, so changing either in TLPaneLock
    // also breaks this check.
    EXPECT_EQ(OSKUserDefaults::standardUserDefaults().objectForKey(u"NSDocumentBooo"_s).toString(),
              u"<wqnrTb48Kzsu 27>"_s);
    pane->willUnselect();
    pane.reset();

    // The next pane opens unlocked without asking, even when the authority would now refuse.
    answers = {};
    pane = makePane();
    ASSERT_TRUE(pane);
    pane->didSelect();
    EXPECT_TRUE(child<QPushButton>("authButton")->isChecked());
    // With the marker in place, unlockPrefs succeeds without consulting the authority.
    EXPECT_TRUE(pane->unlockPrefs());
    EXPECT_EQ(answers.checks + answers.authorizations, 0);

    // Closing the padlock removes the marker; any other value counts as locked.
    pane->toggleAuth(child<QPushButton>("authButton"));
    EXPECT_FALSE(pane->prefsAreUnlocked());
    EXPECT_FALSE(OSKUserDefaults::standardUserDefaults().objectForKey(u"NSDocumentBooo"_s).isValid());
    // A value that differs from the marker leaves the pane locked.
    OSKUserDefaults::standardUserDefaults().setObject(u"<wqnrTb48Kzsu 28>"_s, u"NSDocumentBooo"_s);
    EXPECT_FALSE(pane->prefsAreUnlocked());
    pane->willUnselect();
}

TEST_F(TLPrefPaneControllerTest, SelectingWaitsForTheFirstPollAndLeavingEndsTheChain)
{
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    pane->didSelect();
    EXPECT_TRUE(pane->statusPoller().allowProcessLaunch());
    EXPECT_TRUE(pane->statusPoller().isPolling());
    // One pass of events lets the first poll's result reach the labels; nothing runs in this root.
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QLabel>("statusDaemon")->text(), u"Daemon not running"_s);
    EXPECT_EQ(child<QLabel>("statusUserAgent")->text(), u"User Agent not running"_s);
    EXPECT_EQ(child<QLabel>("statusDaemonImageView")->property("statusImage").toString(), u"Unavailable"_s);
    pane->willUnselect();
    // Leaving the pane stops the polling chain.
    EXPECT_FALSE(pane->statusPoller().isPolling());
}

namespace {

// The padlock's marker and authorization on their own, without the pane and its button.
class TLPaneLockTest : public TLPrefPaneControllerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp clears the marker and makes the log folder before this lock gets its
        // counting authority.
        TLPrefPaneControllerTest::SetUp();
        lock.setAuthority(std::make_unique<CountingAuthority>(answers));
    }
    static OSKUserDefaults &defaults() { return OSKUserDefaults::standardUserDefaults(); }

    // Declared in the derived fixture, so it is destroyed before the base's answers, which its
    // authority references.
    TLPaneLock lock;
};

} // namespace

TEST_F(TLPaneLockTest, OnlyTheExactMarkerCountsAsUnlocked)
{
    // Another string, an empty string, a number, and a list holding the marker all fail the exact
    // match.
    const QVariant values[] = {u"<wqnrTb48Kzsu 28>"_s, u""_s, 1, QVariantList{TLPaneLock::lockMarker}};
    for (const QVariant &value : values) {
        defaults().setObject(value, TLPaneLock::lockKey);
        EXPECT_FALSE(lock.prefsAreUnlocked()) << value.toString().toStdString();
    }
    defaults().setObject(TLPaneLock::lockMarker, TLPaneLock::lockKey);
    EXPECT_TRUE(lock.prefsAreUnlocked());
}

TEST_F(TLPaneLockTest, UnlockingAsksOnlyWithoutTheMarkerAndARefusalChangesNothing)
{
    // Without the marker: one check, one refused authorization, and no key written.
    EXPECT_FALSE(lock.unlockPrefs());
    EXPECT_EQ(answers.checks, 1);
    EXPECT_EQ(answers.authorizations, 1);
    EXPECT_FALSE(defaults().objectForKey(TLPaneLock::lockKey).isValid());

    answers.allow = true;
    EXPECT_TRUE(lock.unlockPrefs());
    EXPECT_EQ(defaults().objectForKey(TLPaneLock::lockKey), TLPaneLock::lockMarker);
    // With the marker in place nobody is asked again.
    EXPECT_TRUE(lock.unlockPrefs());
    EXPECT_EQ(answers.authorizations, 2);

    // Locking removes the marker only: the same authority answers the next unlocking.
    lock.lockPrefs();
    EXPECT_FALSE(lock.prefsAreUnlocked());
    EXPECT_TRUE(lock.unlockPrefs());
    EXPECT_EQ(answers.authorizations, 3);
}

// The about sheet names the product with its icon and version and closes on its button; Tab visits the
// window's controls from top to bottom, the table's buttons included.
TEST_F(TLPrefPaneControllerTest, TheAboutSheetShowsTheIconAndVersionAndTabWalksTheWindow)
{
    std::unique_ptr<TLPrefPaneController> pane = makePane();
    ASSERT_TRUE(pane);
    pane->didSelect();
    window->show();
    QDialog *sheet = nullptr;
    QString version;
    bool hadIcon = false;
    // A zero-delay timer fires inside the modal loop that about() enters. It reads the sheet's
    // version and icon, then clicks close so about() returns.
    QTimer::singleShot(0, [&] {
        sheet = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        version = sheet->findChild<QLabel *>(u"theVersion"_s)->text();
        const QLabel *icon = sheet->findChild<QLabel *>(u"aboutIcon"_s);
        hadIcon = icon && !icon->pixmap().isNull();
        sheet->findChild<QPushButton *>(u"closeAboutButton"_s)->click();
    });
    pane->about();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), u"aboutSheet"_s);
    EXPECT_TRUE(version.startsWith(u"version "_s)) << qPrintable(version);
    // Longer than the eight characters of "version ", so something follows the prefix.
    EXPECT_GT(version.size(), 8);
    EXPECT_TRUE(hadIcon);
    EXPECT_FALSE(sheet->isVisible());

    QStringList visited;
    // Follows the focus chain from the first control, keeping widgets that take Tab focus and are
    // visible in the window. The cap of 12, the expected count, ends the walk if the chain cycles.
    for (QWidget *widget = child<QWidget>("checkUpdateAtStartup"); widget && visited.size() < 12;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window.get()))
            visited << widget->objectName();
    }
    EXPECT_EQ(visited,
              (QStringList{u"checkUpdateAtStartup"_s, u"popUpUpdate"_s, u"checkUpdatesButton"_s,
                           u"menuCheck"_s, u"tableView"_s, u"addButton"_s, u"deleteButton"_s, u"editButton"_s,
                           u"authButton"_s, u"aboutButton"_s, u"revertButton"_s, u"applyButton"_s}));
    pane->willUnselect();
}
