#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include <optional>

// The colour scheme the user chose for the desktop, as the desktop portal's "color-scheme" setting
// says it on the session bus; it tells when the choice changes.
class TLDesktopColourScheme : public QObject
{
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colourSchemeKey = QStringLiteral("color-scheme");
    // A portal answers at once; a missing one must not hold the agent's start.
    static constexpr int callTimeoutMs = 2000;

    explicit TLDesktopColourScheme(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                   QObject *parent = nullptr);

    // True for a dark scheme, false for a light one; nothing without a portal or a preference, where the
    // caller falls back to what the application's palette says.
    std::optional<bool> prefersDark() const { return _prefersDark; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read();

    QDBusConnection _connection;
    std::optional<bool> _prefersDark;
};
