/*
 * Sets TZ for the object's life and afterwards restores the old value or unsets it; tzset makes
 * each change take effect.
 */
#include "LocalZone.h"

#include <cstdlib>
#include <ctime>

LocalZone::LocalZone(const char *zone)
{
    if (const char *previous = std::getenv("TZ"))
        _previous = QByteArray(previous);
    setenv("TZ", zone, 1);
    tzset();
}

LocalZone::~LocalZone()
{
    if (_previous)
        setenv("TZ", _previous->constData(), 1);
    else
        unsetenv("TZ");
    tzset();
}
