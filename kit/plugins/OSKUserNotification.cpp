/*
 * Identity rule for user notifications: both identifiers present and equal.
 */
#include "plugins/OSKUserNotification.h"

bool OSKUserNotification::isEqualToUserNotification(const OSKUserNotification &other) const
{
    return _identifier && other._identifier && *_identifier == *other._identifier;
}
