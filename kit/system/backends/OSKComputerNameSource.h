#pragma once

#include <QString>

#include <optional>

// Where the computer's user-visible name comes from on this platform; nothing when it has none.
class OSKComputerNameSource
{
public:
    virtual ~OSKComputerNameSource() = default;
    virtual std::optional<QString> computerName() const = 0;
};
