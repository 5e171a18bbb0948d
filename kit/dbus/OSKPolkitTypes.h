#pragma once

#include <QDBusArgument>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The structured values of polkit's authority interface, for the generated proxy.

// "(sa{sv})": who asks, e.g. ("unix-process", {pid, start-time, uid}).
struct OSKPolkitSubject
{
    QString kind;
    QVariantMap details;
};

// "a{ss}": the details of a check or of its answer.
using OSKPolkitDetails = QMap<QString, QString>;

// "(bba{ss})": the answer of CheckAuthorization.
struct OSKPolkitAuthorizationResult
{
    bool isAuthorized = false;
    // Authorized only after an authentication, which a check without interaction never starts.
    bool isChallenge = false;
    OSKPolkitDetails details;
};

QDBusArgument &operator<<(QDBusArgument &argument, const OSKPolkitSubject &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, OSKPolkitSubject &value);
QDBusArgument &operator<<(QDBusArgument &argument, const OSKPolkitAuthorizationResult &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, OSKPolkitAuthorizationResult &value);

// Makes the types above known to QtDBus; any proxy user calls it before its first call. Thread-safe.
void OSKRegisterPolkitTypes();

Q_DECLARE_METATYPE(OSKPolkitSubject)
Q_DECLARE_METATYPE(OSKPolkitAuthorizationResult)
