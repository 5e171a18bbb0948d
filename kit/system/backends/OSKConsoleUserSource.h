#pragma once

#include <QString>

#include <optional>

// The user who sits at the machine's console.
struct OSKConsoleUser
{
    QString name;
    uint uid = 0;
};

// Where the console user comes from on this platform; nothing when nobody is logged in at the console.
class OSKConsoleUserSource
{
public:
    virtual ~OSKConsoleUserSource() = default;
    virtual std::optional<OSKConsoleUser> consoleUser() const = 0;
};
