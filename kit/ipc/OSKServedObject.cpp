/*
 * Default authorization: decides at once with no verdict, leaving invoke() to answer.
 */
#include "ipc/OSKServedObject.h"

void OSKServedObject::authorize(const OSKFrameCodec::Request &, const OSKPeerCredentials &,
                                const Decide &decide)
{
    decide(std::nullopt);
}
