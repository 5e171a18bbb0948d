#pragma once

#include "ipc/OSKServedObject.h"

// What every published object answers: `pong` (always YES) and `communicationCenter` (a reference to
// the process's center, on which peers call `postNotification:`). A controller derives from it and
// answers its own operations in invokeOperation().
class TLCommunicationProtocol : public OSKServedObject
{
public:
    static inline const QString pongOperation = QStringLiteral("pong");
    static inline const QString communicationCenterOperation = QStringLiteral("communicationCenter");

    tl::expected<QVariant, OSKCallError> invoke(const QString &operation, const QVariantList &arguments,
                                                const OSKPeerCredentials &peer) final;

protected:
    // The controller's own operations; the default knows none.
    virtual tl::expected<QVariant, OSKCallError>
    invokeOperation(const QString &operation, const QVariantList &arguments, const OSKPeerCredentials &peer);
};
