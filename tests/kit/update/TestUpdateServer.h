#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// A local HTTPS update server for one test suite: a private authority and a certificate for "localhost"
// and the address it listens on (127.0.0.1 unless told), made with openssl, and UpdateServer.py serving
// them. Each request is recorded; the answer is what the
// test last set.
class TestUpdateServer
{
public:
    explicit TestUpdateServer(const QString &address = QStringLiteral("127.0.0.1"));
    ~TestUpdateServer();

    // Empty when the server could not be started; the reason is then in `problem`.
    quint16 port() const { return _port; }
    QString problem() const { return _problem; }
    // The authority that signed the server's certificate (PEM).
    QString authorityFile() const;

    void answer(int status, const QByteArray &body);
    // From now on, an answer of `length` bytes made as they are sent, their length announced or not.
    void stream(qint64 length, bool announced);
    // The requests received since the last forget(), oldest first.
    QList<QJsonObject> requests() const;
    void forget();

private:
    bool makeCertificates(const QString &address);

    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    QString _problem;
};
