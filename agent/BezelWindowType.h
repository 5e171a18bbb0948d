#pragma once

#include <QList>
#include <QString>

#include <optional>

// The two kinds of message panel; each saves its frame under its own name.
enum class BezelWindowType : int { simple = 1, update = 2 };

class BezelWindowTypes
{
public:
    // No case for another raw value.
    static std::optional<BezelWindowType> fromRawValue(int rawValue);
    static int rawValue(BezelWindowType type) { return int(type); }
    static QString frameAutosaveName(BezelWindowType type);
    // In raw-value order.
    static QList<BezelWindowType> allCases();
};
