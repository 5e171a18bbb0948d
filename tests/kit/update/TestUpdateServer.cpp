/*
 * Runs a local HTTPS server for tests. The constructor makes a throwaway authority and a server
 * certificate with openssl in a temporary folder. It then starts a Python script with the
 * certificate, key, folder and address, and waits for the script to write its port into a file
 * there. After that, all exchange goes through files in that folder: answer() and stream() write
 * what the next replies should be, requests() reads the request log as JSON lines, and forget()
 * deletes the log. When setup fails, the port stays zero.
 */
#include "TestUpdateServer.h"

#include "EventLoopWait.h"

#include <QFile>
#include <QJsonDocument>

namespace {

bool runOpenssl(const QStringList &arguments, const QString &folder, QString &problem)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when openssl cannot be started at all. A crash or a
    // nonzero exit fails too, and the argument list and openssl's error output go into the problem
    // text.
    if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        problem = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.join(u' '), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // Truncating replaces earlier contents, and a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

} // namespace

TestUpdateServer::TestUpdateServer(const QString &address)
{
    // Returns early with no process and the port still zero.
    if (!_dir.isValid() || !makeCertificates(address))
        return;
    _process = std::make_unique<QProcess>();
    // The script's error output goes straight to the test's own stderr.
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process->start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(UPDATE_SERVER_SCRIPT), _dir.filePath(QStringLiteral("server.pem")),
                     _dir.filePath(QStringLiteral("server.key")), _dir.path(), address});
    const QString portFile = _dir.filePath(QStringLiteral("port"));
    // Waits up to 60 s for the port file or for the script to exit. The second check tells an
    // exited script apart from a started one.
    if (!waitUntil([&] { return QFile::exists(portFile) || _process->state() == QProcess::NotRunning; },
                   60000) ||
        !QFile::exists(portFile)) {
        _problem = QStringLiteral("the update server did not start");
        return;
    }
    QFile file(portFile);
    // The port is trimmed decimal text. An unreadable file or a non-number leaves or gives 0.
    if (file.open(QIODevice::ReadOnly))
        _port = quint16(file.readAll().trimmed().toUInt());
}

TestUpdateServer::~TestUpdateServer()
{
    // The members are destroyed in reverse order, so the process is killed and waited for before
    // the temporary folder is removed.
    if (_process && _process->state() != QProcess::NotRunning) {
        _process->kill();
        _process->waitForFinished(30000);
    }
}

bool TestUpdateServer::makeCertificates(const QString &address)
{
    const QString folder = _dir.path();
    const QString days = QStringLiteral("2");
    // The steps stop at the first failure. First a self-signed P-256 authority with an unencrypted
    // key, then a key and request for localhost, then an extension file naming localhost and the
    // address as alternative names, and finally the request signed by the authority, valid for two
    // days.
    return runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                       QStringLiteral("ca.pem"), QStringLiteral("-days"), days, QStringLiteral("-subj"),
                       QStringLiteral("/CN=Tarnoly Test Mirror Authority")},
                      folder, _problem) &&
           runOpenssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                       QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost")},
                      folder, _problem) &&
           writeFile(_dir.filePath(QStringLiteral("server.ext")),
                     "subjectAltName=DNS:localhost,IP:" + address.toLatin1() +
                         "\nextendedKeyUsage=serverAuth\n") &&
           runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                       QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                       QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                       QStringLiteral("-days"), days, QStringLiteral("-extfile"),
                       QStringLiteral("server.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")},
                      folder, _problem);
}

QString TestUpdateServer::authorityFile() const
{
    return _dir.filePath(QStringLiteral("ca.pem"));
}

void TestUpdateServer::answer(int status, const QByteArray &body)
{
    // The status is stored as decimal text. Deleting the stream file ends any earlier stream()
    // setting.
    writeFile(_dir.filePath(QStringLiteral("status")), QByteArray::number(status));
    writeFile(_dir.filePath(QStringLiteral("response")), body);
    QFile::remove(_dir.filePath(QStringLiteral("stream")));
}

void TestUpdateServer::stream(qint64 length, bool announced)
{
    // The file holds the length and a 0/1 flag, e.g. stream(1000, true) writes "1000 1".
    writeFile(_dir.filePath(QStringLiteral("stream")),
              QByteArray::number(length) + ' ' + QByteArray::number(int(announced)));
}

QList<QJsonObject> TestUpdateServer::requests() const
{
    QFile file(_dir.filePath(QStringLiteral("requests.jsonl")));
    // With no log yet, or after forget(), the list is empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> requests;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Blank lines, such as the one after the final newline, are skipped. A line that is not a
        // JSON object becomes an empty object.
        if (!line.trimmed().isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    }
    return requests;
}

void TestUpdateServer::forget()
{
    // requests() returns an empty list until the log file exists again.
    QFile::remove(_dir.filePath(QStringLiteral("requests.jsonl")));
}
