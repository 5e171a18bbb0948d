#pragma once

#include <QString>

#include <optional>

// The user who sits at the machine's console.
struct OSKConsoleUser
{
    QString name;
    uint uid = 0;
    // The console's session where the source knows it (logind's object path), else empty.
    QString session;
};

// Where the console user comes from on this platform; nothing when nobody is logged in at the console.
class OSKConsoleUserSource
{
public:
    virtual ~OSKConsoleUserSource() = default;
    virtual std::optional<OSKConsoleUser> consoleUser() const = 0;
};
