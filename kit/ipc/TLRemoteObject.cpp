#include "ipc/TLRemoteObject.h"

#include "ipc/OSKClientConnection.h"
#include "ipc/OSKRemoteReference.h"

TLRemoteObject::TLRemoteObject(std::shared_ptr<OSKClientConnection> connection, const QString &target)
    : _connection(std::move(connection))
    , _target(target)
{}

OSKCallResult TLRemoteObject::call(const QString &operation, const QVariantList &arguments) const
{
    return _connection->call(_target, operation, arguments);
}

std::optional<TLRemoteObject> TLRemoteObject::referenced(const OSKCallResult &result) const
{
    if (!result.ok() || !result.value.canConvert<OSKRemoteReference>() ||
        result.value.metaType() != QMetaType::fromType<OSKRemoteReference>())
        return std::nullopt;
    return TLRemoteObject(_connection, result.value.value<OSKRemoteReference>().target);
}
