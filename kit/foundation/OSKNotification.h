#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A notification: a name, an optional object (for the system's messages, the addressee tag) and an
// optional dictionary of property-list values. Immutable once made.
class OSKNotification
{
public:
    OSKNotification() = default;
    OSKNotification(const QString &name, const std::optional<QString> &object = std::nullopt,
                    const std::optional<QVariantMap> &userInfo = std::nullopt)
        : _name(name)
        , _object(object)
        , _userInfo(userInfo)
    {}

    QString name() const { return _name; }
    std::optional<QString> object() const { return _object; }
    std::optional<QVariantMap> userInfo() const { return _userInfo; }

    bool operator==(const OSKNotification &other) const = default;

private:
    QString _name;
    std::optional<QString> _object;
    std::optional<QVariantMap> _userInfo;
};

Q_DECLARE_METATYPE(OSKNotification)
