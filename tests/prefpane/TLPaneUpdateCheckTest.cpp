#include "TLPaneUpdateCheck.h"

#include "TLProcessStatusPoller.h"
#include "update/TLUpdateCheckerProtocol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

// The pane's manual update check with its four outcomes: the agent takes it, the site cannot be reached,
// the version is current, a newer one is offered. The checker and the agent are stand-ins; the alerts are
// the real ones, answered as a person would.
namespace {

class StandInChecker : public TLUpdateCheckerProtocol
{
public:
    bool updateLatestVersionDictionary() override
    {
        ++checks;
        return reached;
    }
    std::optional<QString> latestVersion() const override { return version; }
    std::optional<QUrl> latestVersionURL() const override
    {
        return version ? std::optional(QUrl(u"https://tarnoly.example/get/"_s + *version)) : std::nullopt;
    }

    std::atomic<bool> reached = true;
    std::optional<QString> version;
    std::atomic<int> checks = 0;
};

// Receives the links the pane asks the desktop to open.
class OpenedLinks : public QObject
{
    Q_OBJECT

public:
    OpenedLinks() { QDesktopServices::setUrlHandler(u"https"_s, this, "open"); }
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(u"https"_s); }
    QList<QUrl> links;

public Q_SLOTS:
    void open(const QUrl &url) { links << url; }
};

class TLPaneUpdateCheckTest : public testing::Test
{
protected:
    TLPaneUpdateCheckTest()
    {
        check.setChecker(&checker);
        check.setAgentHandOff([this] {
            ++handOffs;
            return agentRuns.load();
        });
        poller.setAllowProcessLaunch(true);
    }

    // Runs one check and answers the alert it shows, if any, with the button of that text. Gives the
    // alert's name and informative text, or nothing when the check ended without one.
    QStringList runCheck(bool withSender, const QString &answer = u"OK"_s)
    {
        QStringList seen;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->objectName() << box->informativeText();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer) {
                    button->click();
                    return;
                }
            }
            box->reject();
        });
        answerer.start(5);
        // The end of a check is told after any alert it asked for, in the same queue.
        bool ended = false;
        QObject::connect(&check, &TLPaneUpdateCheck::checkEnded, &answerer, [&] { ended = true; });
        check.checkUpdates(withSender, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
        return seen;
    }

    StandInChecker checker;
    std::atomic<bool> agentRuns = false;
    std::atomic<int> handOffs = 0;
    TLProcessStatusPoller poller;
    TLPaneUpdateCheck check{poller, [](const QString &key) {
                                return key;
                            }};
};

} // namespace

TEST_F(TLPaneUpdateCheckTest, TheAgentTakesTheCheckWhenItRuns)
{
    agentRuns = true;
    EXPECT_EQ(runCheck(true), QStringList());
    EXPECT_EQ(handOffs, 1);
    EXPECT_EQ(checker.checks, 0);
}

TEST_F(TLPaneUpdateCheckTest, AnUnreachableSiteIsToldOnlyForACheckTheUserStarted)
{
    checker.reached = false;
    EXPECT_EQ(runCheck(true), (QStringList{u"updateFailureAlert"_s, u"Acces au site impossible"_s}));
    EXPECT_EQ(runCheck(false), QStringList());
    EXPECT_EQ(checker.checks, 2);
}

TEST_F(TLPaneUpdateCheckTest, ACurrentVersionIsToldUnlessAStatusPollRuns)
{
    EXPECT_EQ(runCheck(true), (QStringList{u"upToDateAlert"_s, u"Version OK"_s}));
    poller.setAllowProcessLaunch(false);
    EXPECT_EQ(runCheck(true), QStringList());
    EXPECT_EQ(checker.checks, 2);
}

TEST_F(TLPaneUpdateCheckTest, ANewerVersionIsOfferedAndOKOpensItsPage)
{
    OpenedLinks opened;
    checker.version = u"2.4"_s;
    EXPECT_EQ(runCheck(true, u"Annuler"_s),
              (QStringList{u"newVersionAlert"_s, u"Telecharger la version 2.4 ?"_s}));
    EXPECT_TRUE(opened.links.isEmpty());
    EXPECT_EQ(runCheck(false, u"OK"_s),
              (QStringList{u"newVersionAlert"_s, u"Telecharger la version 2.4 ?"_s}));
    EXPECT_EQ(opened.links, QList<QUrl>{QUrl(u"https://tarnoly.example/get/2.4"_s)});
}

// The version string is the update server's text: markup in it is shown as it was sent.
TEST(TLPaneUpdateCheck, TheDownloadOfferShowsTheServersVersionAsText)
{
    const QString version =
        QStringLiteral("3.2 <b>now</b><img src=\"file:///etc/passwd\"><a href=\"x\">y</a>");
    QMessageBox box;
    TLPaneUpdateCheck::fillDownloadOffer(box, version, [](const QString &key) { return key; });

    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    const auto shown = std::find_if(labels.begin(), labels.end(),
                                    [&](const QLabel *label) { return label->text().contains(version); });
    ASSERT_NE(shown, labels.end()) << "the version is not shown";
    EXPECT_EQ((*shown)->text(), QStringLiteral("Telecharger la version %1 ?").arg(version));
    for (const QLabel *label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(label->objectName());
}

#include "TLPaneUpdateCheckTest.moc"
