#pragma once

#include <QByteArray>

#include <optional>

// Puts the process on another local zone for as long as it lives, so that "local" means something known.
class LocalZone
{
public:
    explicit LocalZone(const char *zone);
    ~LocalZone();
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    std::optional<QByteArray> _previous;
};
