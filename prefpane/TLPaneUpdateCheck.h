#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <optional>

class QMessageBox;
class TLProcessStatusPoller;
class TLUpdateCheckerProtocol;
class QWidget;

// The pane's manual update check, on a private serial queue: the user's agent checks and answers when it
// runs; otherwise the pane asks the update server itself and shows the answer in an alert.
class TLPaneUpdateCheck : public QObject
{
    Q_OBJECT

public:
    using Localizer = std::function<QString(const QString &key)>;

    // The poller says whether a status poll is under way, which holds back the "up to date" alert.
    TLPaneUpdateCheck(const TLProcessStatusPoller &poller, Localizer localized, QObject *parent = nullptr);
    ~TLPaneUpdateCheck() override;

    // A check that the user started (`withSender`) reports a failure too; alerts open over the window.
    void checkUpdates(bool withSender, QWidget *window);
    // Fills the alert that offers `version`, the update server's text, which it shows as text, never as
    // markup.
    static void fillDownloadOffer(QMessageBox &box, const QString &version, const Localizer &localized);

    // Where the check goes: by default the user's agent when it answers (true once it took the check),
    // else the shared update checker. Set before the first check.
    void setAgentHandOff(std::function<bool()> handOff) { _handOff = std::move(handOff); }
    void setChecker(TLUpdateCheckerProtocol *checker) { _checker = checker; }

Q_SIGNALS:
    // A check is over; sent from the check's thread after whatever alert it asked the window for.
    void checkEnded();

private:
    bool handToAgent();
    void runUpdateCheck(bool withSender, const QPointer<QWidget> &window);
    void showFailure(const QPointer<QWidget> &window);
    void showUpToDate(const QPointer<QWidget> &window);
    void offerDownload(const QPointer<QWidget> &window, const QString &version,
                       const std::optional<QUrl> &url);

    const TLProcessStatusPoller &_poller;
    Localizer _localized;
    std::function<bool()> _handOff;
    TLUpdateCheckerProtocol *_checker = nullptr;
    QThreadPool _updateQueue;
};
