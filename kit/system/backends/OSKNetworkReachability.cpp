#include "system/backends/OSKNetworkReachability.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QThread>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcReachability, "tarnoly.system.reachability", QtWarningMsg)

std::atomic<bool> loadRequested{false};

void loadNetworkInformation()
{
    if (QNetworkInformation::instance())
        return;
    // Qt 6.4 tries only NetworkManager by default; GLib's monitor covers machines without it.
    if (QNetworkInformation::loadDefaultBackend() || QNetworkInformation::loadBackendByName(u"glib"))
        qCDebug(lcReachability) << "network state from" << QNetworkInformation::instance()->backendName();
    else
        qCDebug(lcReachability) << "no network-state backend, name resolution alone decides";
}

bool onlyLoopback(const QList<QHostAddress> &addresses)
{
    return std::all_of(addresses.cbegin(), addresses.cend(),
                       [](const QHostAddress &address) { return address.isLoopback(); });
}

// Whether the network's state allows a path to a host that is not on this machine. Without a backend,
// or while it does not know, nothing is ruled out.
bool networkOffersPath()
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return true;
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // A captive portal is a path that needs the user's intervention first.
        return !information->isBehindCaptivePortal();
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return true;
}

} // namespace

void OSKNetworkReachability::prepareNetworkInformation()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // The backend lives on, and is updated through, the event loop of the thread that loads it: only the
    // main thread's runs for the whole process.
    if (QThread::currentThread() == application->thread()) {
        loadRequested = true;
        loadNetworkInformation();
        return;
    }
    if (!loadRequested.exchange(true))
        QMetaObject::invokeMethod(application, &loadNetworkInformation, Qt::QueuedConnection);
}

bool OSKNetworkReachability::isHostReachable(const QString &host) const
{
    if (host.isEmpty())
        return false;
    prepareNetworkInformation();
    // Resolution asks the resolver only; nothing is sent to the host itself.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        qCDebug(lcReachability) << host << "does not resolve:" << info.errorString();
        return false;
    }
    if (onlyLoopback(info.addresses()))
        return true;
    if (!networkOffersPath()) {
        qCDebug(lcReachability) << "the network offers no path to" << host;
        return false;
    }
    return true;
}
