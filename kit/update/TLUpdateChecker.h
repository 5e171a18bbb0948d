#pragma once

#include "update/TLUpdateCheckerProtocol.h"

#include <QByteArray>
#include <QMutex>
#include <QVariantMap>

#include <memory>
#include <optional>

class OSKReachability;

// The installed product's version, and the question to the update server whether a newer release
// exists. The server is named by the application bundle's Info.plist ("TLUpdateHost", optionally
// "TLUpdatePort"); the request is an HTTPS POST to "/latest.php" whose certificate is always verified,
// against the system's authorities plus those of "TLUpdateCAFile" and of SSL_CERT_FILE / SSL_CERT_DIR.
class TLUpdateChecker : public TLUpdateCheckerProtocol
{
public:
    static inline const QString updateHostKey = QStringLiteral("TLUpdateHost");
    static inline const QString updatePortKey = QStringLiteral("TLUpdatePort");
    static inline const QString updateCAFileKey = QStringLiteral("TLUpdateCAFile");
    static inline const QString latestPath = QStringLiteral("/latest.php");
    static inline const QByteArray contentType =
        QByteArrayLiteral("application/x-www-form-urlencoded charset=utf-8");
    // How long a request may stall before it counts as failed.
    static constexpr int transferTimeoutMs = 60000;
    // The largest answer read: a few hundred bytes are expected, and the server's bytes are held whole.
    static constexpr qint64 maximumAnswerSize = qint64(256) * 1024;

    // The process's checker, made on first use with this platform's reachability; never released.
    static TLUpdateChecker *sharedInstance();

    // A checker of its own, asking the given reachability before any request.
    explicit TLUpdateChecker(std::unique_ptr<OSKReachability> reachability);
    ~TLUpdateChecker() override;

    // "CFBundleShortVersionString" of the installed application bundle; empty when there is none.
    QString versionString() const;
    // "CFBundleVersion" of the same bundle as an integer; 0 when missing or not a number.
    qint64 version() const;
    // "2.4.1 (241)".
    QString fullVersionString() const;

    // Blocks the calling thread for the whole exchange (it runs its own event loop meanwhile). False,
    // with the stored answer kept, when the server is not reachable (then nothing is sent), when the
    // installed version is unknown, or when the answer is not a JSON object received with a 2xx status
    // (an answer past maximumAnswerSize is cut off and counts as none).
    bool updateLatestVersionDictionary() override;
    // "Latest Version String" of the stored answer when its "Latest Version Number", read as a 32-bit
    // integer and compared unsigned, is above version(); nothing otherwise.
    std::optional<QString> latestVersion() const override;
    // "Latest Version Download URL" of the stored answer when it is an http or https address.
    std::optional<QUrl> latestVersionURL() const override;
    // The stored answer, empty until a check has succeeded.
    QVariantMap latestVersionDictionary() const;

    // The request body: the pretty-printed JSON object that the server expects.
    QByteArray requestBody() const;
    // "https://<host>[:<port>]/latest.php", or an empty URL when the Info.plist names no usable server.
    QUrl serverURL() const;

private:
    std::unique_ptr<OSKReachability> _reachability;
    mutable QMutex _lock;
    QVariantMap _latestVersionDictionary;
};
