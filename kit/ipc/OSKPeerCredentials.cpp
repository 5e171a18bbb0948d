#include "ipc/OSKPeerCredentials.h"

#include <sys/socket.h>

OSKPeerCredentials OSKPeerCredentials::ofSocket(qintptr descriptor)
{
    if (descriptor < 0)
        return {};
    struct ucred credentials
    {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return {};
    // A socket without a peer reports the overflow ids rather than failing.
    if (credentials.uid == uid_t(-1))
        return {};
    return {credentials.pid, credentials.uid, credentials.gid};
}
