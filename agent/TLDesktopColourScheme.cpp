/*
 * Reads the portal's colour-scheme setting over D-Bus at construction and then follows its
 * SettingChanged signal, keeping the answer as dark, light or none. changed() is emitted only when
 * that answer differs from the one before.
 */
#include "TLDesktopColourScheme.h"

#include <QDBusMessage>

namespace {

// The portal's values: 0 no preference, 1 dark, 2 light.
std::optional<bool> schemeFromValue(QVariant value)
{
    // Read wraps the setting in one more variant than ReadOne does; both are accepted.
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // 0, any other unknown number and a value that is not a number all mean no preference.
    if (!ok || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}

} // namespace

TLDesktopColourScheme::TLDesktopColourScheme(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _connection(connection)
{
    // Subscribed before the first read, so a change that comes right after the read is not missed.
    _connection.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
    read();
}

void TLDesktopColourScheme::read()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colourSchemeKey;
    const QDBusMessage reply = _connection.call(call, QDBus::Block, callTimeoutMs);
    // An error reply, such as a timeout or a missing portal, or a reply without arguments leaves
    // no preference.
    _prefersDark = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                       ? schemeFromValue(reply.arguments().constFirst())
                       : std::nullopt;
}

void TLDesktopColourScheme::settingChanged(const QString &nameSpace, const QString &key,
                                           const QDBusVariant &value)
{
    if (nameSpace != appearanceNamespace || key != colourSchemeKey)
        return;
    const std::optional<bool> before = _prefersDark;
    _prefersDark = schemeFromValue(QVariant::fromValue(value));
    if (_prefersDark != before)
        Q_EMIT changed();
}
