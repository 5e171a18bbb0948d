/*
 * Forwards each call to one target over a shared client connection, and makes further remote
 * objects on that same connection from results that are references.
 */
#include "ipc/TLRemoteObject.h"

#include "ipc/OSKClientConnection.h"
#include "ipc/OSKRemoteReference.h"

TLRemoteObject::TLRemoteObject(std::shared_ptr<OSKClientConnection> connection, const QString &target)
    : _connection(std::move(connection))
    , _target(target)
{}

tl::expected<QVariant, OSKCallError> TLRemoteObject::call(const QString &operation,
                                                          const QVariantList &arguments) const
{
    return _connection->call(_target, operation, arguments);
}

std::optional<TLRemoteObject>
TLRemoteObject::referenced(const tl::expected<QVariant, OSKCallError> &result) const
{
    // canConvert alone would accept values that merely convert to a reference; the exact metatype
    // check keeps any other value from being taken for one.
    if (!result.has_value() || !result->canConvert<OSKRemoteReference>() ||
        result->metaType() != QMetaType::fromType<OSKRemoteReference>())
        return std::nullopt;
    return TLRemoteObject(_connection, result->value<OSKRemoteReference>().target);
}
