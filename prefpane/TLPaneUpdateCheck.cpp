/*
 * Runs an update check off the GUI thread on a one-thread pool and shows its outcome in message
 * boxes on the object's own thread. checkUpdates queues runUpdateCheck, which first tries to hand
 * the check to the user's agent and otherwise asks the checker for the latest version, then posts
 * the failure, up-to-date or download dialog back through invokeMethod. checkEnded is emitted on
 * every return path. The window is held as a QPointer, so a closed window leaves the dialogs
 * without a parent.
 */
#include "TLPaneUpdateCheck.h"

#include "TLProcessStatusPoller.h"
#include "foundation/TLNotificationNames.h"
#include "ipc/TLCommunicationCenter.h"
#include "update/TLUpdateChecker.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>

#include <unistd.h>

TLPaneUpdateCheck::TLPaneUpdateCheck(const TLProcessStatusPoller &poller, Localizer localized,
                                     QObject *parent)
    : QObject(parent)
    , _poller(poller)
    , _localized(std::move(localized))
{
    // One thread makes checks run one after another, never two at once.
    _updateQueue.setMaxThreadCount(1);
}

TLPaneUpdateCheck::~TLPaneUpdateCheck()
{
    // Waits for a running check, whose lambda uses this, before the object goes away.
    _updateQueue.waitForDone();
}

void TLPaneUpdateCheck::checkUpdates(bool withSender, QWidget *window)
{
    const QPointer<QWidget> parent(window);
    _updateQueue.start([this, withSender, parent] { runUpdateCheck(withSender, parent); });
}

bool TLPaneUpdateCheck::handToAgent()
{
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    const uint user = uint(geteuid());
    // False when the agent does not answer the ping, which sends the check on to the pane's own
    // checker.
    if (!center.pingAgentOfUser(user))
        return false;
    center.postNotificationToAgentOfUser(
        OSKNotification(TLNotificationNames::userAgentMustCheckUpdates, TLNotificationNames::userAgentTag),
        user);
    return true;
}

void TLPaneUpdateCheck::runUpdateCheck(bool withSender, const QPointer<QWidget> &window)
{
    // The guard emits checkEnded on each return, from the worker thread.
    const auto ended = qScopeGuard([this] { Q_EMIT checkEnded(); });
    // The agent checks and shows the answer itself.
    if (_handOff ? _handOff() : handToAgent())
        return;
    // A set _checker replaces the shared checker, as a set _handOff replaces handToAgent above.
    TLUpdateCheckerProtocol *checker = _checker ? _checker : TLUpdateChecker::sharedInstance();
    if (!checker->updateLatestVersionDictionary()) {
        // The failure dialog appears only when withSender is true; otherwise the check ends
        // silently.
        if (withSender)
            QMetaObject::invokeMethod(
                this, [this, window] { showFailure(window); }, Qt::QueuedConnection);
        return;
    }
    const std::optional<QString> latest = checker->latestVersion();
    // No latest version counts as up to date; this dialog is posted blocking, so the worker waits
    // until it is closed.
    if (!latest) {
        // Left out while a status poll runs, as the download offer is.
        if (_poller.allowProcessLaunch())
            QMetaObject::invokeMethod(
                this, [this, window] { showUpToDate(window); }, Qt::BlockingQueuedConnection);
        return;
    }
    const std::optional<QUrl> url = checker->latestVersionURL();
    // Taken as a reference here, but the lambda below captures its own copy by value.
    const QString &version = *latest;
    QMetaObject::invokeMethod(
        this, [this, window, version, url] { offerDownload(window, version, url); }, Qt::QueuedConnection);
}

void TLPaneUpdateCheck::showFailure(const QPointer<QWidget> &window)
{
    QMessageBox box(QMessageBox::Warning, _localized(QStringLiteral("Verification impossible")),
                    _localized(QStringLiteral("Acces au site impossible")), QMessageBox::NoButton, window);
    box.setObjectName(QStringLiteral("updateFailureAlert"));
    box.setText(_localized(QStringLiteral("Verification impossible")));
    box.setInformativeText(_localized(QStringLiteral("Acces au site impossible")));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void TLPaneUpdateCheck::showUpToDate(const QPointer<QWidget> &window)
{
    QMessageBox box(QMessageBox::Information, _localized(QStringLiteral("Logiciel a jour")),
                    _localized(QStringLiteral("Logiciel a jour")), QMessageBox::NoButton, window);
    box.setObjectName(QStringLiteral("upToDateAlert"));
    box.setInformativeText(_localized(QStringLiteral("Version OK")));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void TLPaneUpdateCheck::offerDownload(const QPointer<QWidget> &window, const QString &version,
                                      const std::optional<QUrl> &url)
{
    QMessageBox box(window);
    fillDownloadOffer(box, version, _localized);
    box.exec();
    // The link opens only for the default OK button, and only when the checker gave a URL.
    if (box.clickedButton() == box.defaultButton() && url)
        QDesktopServices::openUrl(*url);
}

void TLPaneUpdateCheck::fillDownloadOffer(QMessageBox &box, const QString &version,
                                          const Localizer &localized)
{
    box.setObjectName(QStringLiteral("newVersionAlert"));
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(localized(QStringLiteral("Nouvelle version dispo")));
    // Plain text keeps the version, which comes from the checker, from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(localized(QStringLiteral("Nouvelle version dispo")));
    box.setInformativeText(
        localized(QStringLiteral("Telecharger la version %@ ?")).replace(QStringLiteral("%@"), version));
    // The box gives its format to the main text only.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(localized(QStringLiteral("Annuler")), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
}
