#pragma once

#include "ipc/OSKCallError.h"

#include <QString>
#include <QVariantList>

#include <memory>

class OSKClientConnection;

// A peer's published object (or an object it referenced) reached over one fresh connection; the
// connection closes with the last copy.
class TLRemoteObject
{
public:
    TLRemoteObject(std::shared_ptr<OSKClientConnection> connection, const QString &target);

    tl::expected<QVariant, OSKCallError> call(const QString &operation,
                                              const QVariantList &arguments = {}) const;
    // The object that a result refers to, on the same connection; nothing when the result is no reference.
    std::optional<TLRemoteObject> referenced(const tl::expected<QVariant, OSKCallError> &result) const;
    QString target() const { return _target; }

private:
    std::shared_ptr<OSKClientConnection> _connection;
    QString _target;
};
