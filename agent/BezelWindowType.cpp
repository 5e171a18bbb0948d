/*
 * Maps the panel kinds to and from their raw values 1 and 2 and to the name each saves its frame
 * under; any other raw value has no kind.
 */
#include "BezelWindowType.h"

std::optional<BezelWindowType> BezelWindowTypes::fromRawValue(int rawValue)
{
    switch (rawValue) {
    case int(BezelWindowType::simple):
        return BezelWindowType::simple;
    case int(BezelWindowType::update):
        return BezelWindowType::update;
    default:
        return std::nullopt;
    }
}

QString BezelWindowTypes::frameAutosaveName(BezelWindowType type)
{
    return type == BezelWindowType::update ? QStringLiteral("Update") : QStringLiteral("Simple");
}

QList<BezelWindowType> BezelWindowTypes::allCases()
{
    return {BezelWindowType::simple, BezelWindowType::update};
}
