#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Read-only questions about the running machine: who owns the console, which system version runs,
// what the computer is called and which languages the user prefers.
class OSKSystemInfo
{
public:
    // The user of the console session, or nothing when nobody is logged in there.
    static std::optional<QString> loggedInUser();
    // The same user's id; 0 when nobody is logged in at the console.
    static uint loggedInUserID();
    // The operating system's version (os-release's VERSION_ID), or nothing.
    static std::optional<QString> systemVersion();
    // The first and second numbers of systemVersion(), each read once per process and kept.
    static int systemType();
    static int systemSubtype();
    // The computer's user-visible name, or nothing.
    static std::optional<QString> rendezvousName();
    // The user's preferred language identifiers ("fr-FR", "en"), most preferred first, or nothing.
    static std::optional<QStringList> userPreferedLanguages();
};
