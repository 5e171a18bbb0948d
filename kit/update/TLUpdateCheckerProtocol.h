#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What a caller that schedules update checks needs of the update checker, in the order it uses it:
// updateLatestVersionDictionary, then latestVersion, then latestVersionURL.
class TLUpdateCheckerProtocol
{
public:
    virtual ~TLUpdateCheckerProtocol() = default;
    // Asks the update server and waits for its answer; true when a usable answer was stored.
    virtual bool updateLatestVersionDictionary() = 0;
    // From the stored answer: the version string of a release newer than the installed one.
    virtual std::optional<QString> latestVersion() const = 0;
    // From the stored answer: where that release is offered.
    virtual std::optional<QUrl> latestVersionURL() const = 0;
};
