/*
 * Asks the update server named in the installed bundle's Info.plist for the latest release and
 * keeps its answer. updateLatestVersionDictionary builds an https address from the bundle's host
 * and port keys, posts a JSON body with the installed version, the schedule count and the system
 * version, and runs a local event loop until the reply finishes, abandoning answers past
 * maximumAnswerSize. A JSON object answer replaces the stored dictionary under _lock, which
 * latestVersion and latestVersionURL read afterwards, so both give nothing until a check has
 * succeeded. The bundle and the preferences are read again on each call, never cached.
 */
#include "update/TLUpdateChecker.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "system/OSKSystemInfo.h"
#include "system/backends/OSKNetworkReachability.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "tarnoly.update", QtWarningMsg)

const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
const QString bundleVersionKey = QStringLiteral("CFBundleVersion");
const QString latestNumberKey = QStringLiteral("Latest Version Number");
const QString latestStringKey = QStringLiteral("Latest Version String");
const QString latestURLKey = QStringLiteral("Latest Version Download URL");

// Read on every use: the installed bundle may be replaced while a process runs.
QVariantMap applicationInfo()
{
    const QString path =
        OSKPaths::resolve(OSKPaths::applicationBundle) + QLatin1String("/Contents/Info.plist");
    // A missing or unreadable Info.plist gives an empty map, so versionString is empty and
    // updateLatestVersionDictionary refuses to send.
    return OSKPropertyList::readDictionary(path).value_or(QVariantMap());
}

qint64 schedulesCount()
{
    const std::optional<QVariantMap> prefs =
        OSKPropertyList::readDictionary(OSKPaths::resolve(OSKPaths::preferencesFile));
    if (!prefs)
        return 0;
    const QVariant schedules = prefs->value(TLScheduleKeys::scheduleArray);
    // No preferences file, or a schedule entry that is not a list, counts as zero schedules.
    return schedules.typeId() == QMetaType::QVariantList ? schedules.toList().size() : 0;
}

QList<QSslCertificate> certificatesAt(const QString &path)
{
    if (path.isEmpty())
        return {};
    // PEM is tried first and DER only when no PEM certificate was found; a file with neither is
    // logged and adds nothing.
    QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromPath(path, QSsl::Der);
    if (certificates.isEmpty())
        qCWarning(lcUpdate) << "no certificate in" << path << ", ignoring";
    return certificates;
}

// The authorities that an administrator adds for a private mirror: the Info.plist's file, then the
// files that OpenSSL's own variables name. They add to the system's authorities; none replaces
// verification.
QList<QSslCertificate> addedAuthorities(const QVariantMap &info)
{
    QList<QSslCertificate> certificates;
    const QString caFile = info.value(TLUpdateChecker::updateCAFileKey).toString();
    if (!caFile.isEmpty()) {
        // A relative name resolves inside the bundle, so "mirror.pem" becomes
        // <bundle>/Contents/Resources/mirror.pem.
        const QString resolved = QDir::isAbsolutePath(caFile)
                                     ? caFile
                                     : OSKPaths::resolve(OSKPaths::applicationBundle) +
                                           QLatin1String("/Contents/Resources/") + caFile;
        certificates += certificatesAt(resolved);
    }
    certificates += certificatesAt(qEnvironmentVariable("SSL_CERT_FILE"));
    // A colon-separated list, with empty entries skipped; in each folder every file is read, as
    // PEM only.
    const QStringList folders = qEnvironmentVariable("SSL_CERT_DIR").split(u':', Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QList<QSslCertificate> found = QSslCertificate::fromPath(
            QDir(folder).filePath(QStringLiteral("*")), QSsl::Pem, QSslCertificate::PatternSyntax::Wildcard);
        certificates += found;
    }
    return certificates;
}

QSslConfiguration sslConfiguration(const QVariantMap &info)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> added = addedAuthorities(info);
    // Setting authorities stops Qt's loading of the system's on demand, so they are listed here too.
    if (!added.isEmpty()) {
        // Static, so the system's authorities are loaded once per process and reused by later
        // checks.
        static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        configuration.setCaCertificates(system + added);
    }
    // The server's certificate must verify, whether or not authorities were added.
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace

TLUpdateChecker *TLUpdateChecker::sharedInstance()
{
    // Made on first call and never deleted; network information is prepared before the first
    // reachability object is built.
    static TLUpdateChecker *const shared = [] {
        OSKNetworkReachability::prepareNetworkInformation();
        return new TLUpdateChecker(std::make_unique<OSKNetworkReachability>());
    }();
    return shared;
}

TLUpdateChecker::TLUpdateChecker(std::unique_ptr<OSKReachability> reachability)
    : _reachability(std::move(reachability))
{}

TLUpdateChecker::~TLUpdateChecker() = default;

QString TLUpdateChecker::versionString() const
{
    const QVariant value = applicationInfo().value(shortVersionKey);
    // A value that is not a string gives an empty version, which stops any update request.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

qint64 TLUpdateChecker::version() const
{
    return OSKValueReader::integerValue(applicationInfo().value(bundleVersionKey));
}

QString TLUpdateChecker::fullVersionString() const
{
    // For example "2.3 (230)".
    return QStringLiteral("%1 (%2)").arg(versionString()).arg(version());
}

QUrl TLUpdateChecker::serverURL() const
{
    const QVariantMap info = applicationInfo();
    // Surrounding whitespace is trimmed, and an empty host means there is no server.
    const QString host = info.value(updateHostKey).toString().trimmed();
    if (host.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict, so that a host value cannot smuggle a path, credentials or a port into the address.
    url.setHost(host, QUrl::StrictMode);
    if (info.contains(updatePortKey)) {
        const qint64 port = OSKValueReader::integerValue(info.value(updatePortKey));
        // A port of 0 or 70000 gives an empty address and no request; without the key the scheme's
        // default port is used.
        if (port < 1 || port > 65535)
            return {};
        url.setPort(int(port));
    }
    url.setPath(latestPath);
    // A host that strict parsing rejected leaves an invalid or host-less address, which becomes
    // empty here.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QByteArray TLUpdateChecker::requestBody() const
{
    const QJsonObject body{
        {QStringLiteral("versionString"), versionString()},
        {QStringLiteral("version"), version()},
        {QStringLiteral("schedulesCount"), schedulesCount()},
        {QStringLiteral("systemVersion"), OSKSystemInfo::systemVersion().value_or(QString())},
    };
    // The keys are the ones the server reads: both version fields, the schedule count and the
    // system version, which is empty when unknown.
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

bool TLUpdateChecker::updateLatestVersionDictionary()
{
    const QUrl url = serverURL();
    if (url.isEmpty()) {
        qCWarning(lcUpdate) << "the application bundle names no usable update server";
        return false;
    }
    // The body would carry no version, and no answer could be compared with it.
    if (versionString().isEmpty()) {
        qCWarning(lcUpdate) << "the installed version is unknown";
        return false;
    }
    // An unreachable host ends the check without a log message.
    if (!_reachability->isHostReachable(url.host()))
        return false;

    const QByteArray body = requestBody();
    QNetworkRequest request(url);
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    request.setRawHeader("Content-Type", contentType);
    // Info.plist is read again here, so authorities named in it are current for this request.
    request.setSslConfiguration(sslConfiguration(applicationInfo()));
    request.setTransferTimeout(transferTimeoutMs);

    // The manager lives only for this call, and the reply it creates is freed along with it on
    // return.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.post(request, body);
    // The server decides how much it sends: past the bound the transfer is abandoned, and the toolkit
    // holds no more than the bound meanwhile.
    reply->setReadBufferSize(maximumAnswerSize + 1);
    QByteArray answer;
    bool tooLarge = false;
    const auto takeAnswer = [&] {
        if (tooLarge)
            return;
        // At most enough is read to reach bound plus one: with a bound of 1000 and 600 bytes held,
        // up to 401 more.
        answer += reply->read(maximumAnswerSize + 1 - answer.size());
        // A Content-Length announced past the bound aborts as soon as the headers arrive, before
        // any body is held.
        if (answer.size() > maximumAnswerSize ||
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maximumAnswerSize) {
            tooLarge = true;
            reply->abort();
        }
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, takeAnswer);
    QObject::connect(reply, &QIODevice::readyRead, &loop, takeAnswer);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would never emit finished again, and exec would not
    // return.
    if (!reply->isFinished())
        loop.exec();
    // Drains data still buffered when finished arrived.
    takeAnswer();

    // Status 0 when no HTTP response came at all.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before the error, since the abort itself sets one.
    if (tooLarge) {
        qCDebug(lcUpdate) << "the answer from" << url << "is larger than" << maximumAnswerSize << "bytes";
        return false;
    }
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCDebug(lcUpdate) << "no usable answer from" << url << status << reply->errorString();
        return false;
    }
    // Anything but an object (an array, a bare value) holds none of the keys the answer must have.
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) {
        qCDebug(lcUpdate) << "the answer from" << url << "is no JSON object";
        return false;
    }
    // The lock covers only the swap, not the network wait.
    const QMutexLocker locker(&_lock);
    _latestVersionDictionary = document.object().toVariantMap();
    return true;
}

QVariantMap TLUpdateChecker::latestVersionDictionary() const
{
    const QMutexLocker locker(&_lock);
    return _latestVersionDictionary;
}

std::optional<QString> TLUpdateChecker::latestVersion() const
{
    const QVariantMap latest = latestVersionDictionary();
    if (latest.isEmpty())
        return std::nullopt;
    // Compared as unsigned 32-bit values, as every release has been numbered.
    const auto announced = static_cast<quint32>(OSKValueReader::intValue(latest.value(latestNumberKey)));
    // An announced number equal to or below the installed version means there is no update.
    if (qint64(announced) <= version())
        return std::nullopt;
    const QString versionText = latest.value(latestStringKey).toString();
    // A higher number without a version string still gives nothing.
    if (versionText.isEmpty())
        return std::nullopt;
    return versionText;
}

std::optional<QUrl> TLUpdateChecker::latestVersionURL() const
{
    const QVariantMap latest = latestVersionDictionary();
    const QVariant value = latest.value(latestURLKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Strict parsing rejects an address with invalid characters rather than repairing it.
    const QUrl url(value.toString(), QUrl::StrictMode);
    // The address is handed to the desktop's URL handler: only a web page may come from the server.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}
