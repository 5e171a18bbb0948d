#pragma once

#include "system/OSKLogFormat.h"

#include <QString>

// The shared log of every process of the system: one time-stamped line per entry, tagged with the
// writer's role, its pid, parent pid and effective uid.

void OSKLogDaemon(const QString &message);
void OSKLogUserAgent(const QString &message);
void OSKLogPrefPane(const QString &message);
void OSKLogAdmin(const QString &message);

// Appends "<stamp> <string>" to the file with one write; the string brings its own line feed.
void OSKAppendStringToFile(const QString &string, const QString &path);

// Logs an already formatted message under the role of the calling process.
void OSKLogMessage(const QString &message);

// Formats the message ("%d", "%@", ...) and logs it under the role of the calling process.
template<typename... Arguments> void OSKLog(QAnyStringView format, const Arguments &...arguments)
{
    OSKLogMessage(OSKFormat(format, {OSKFormatArgument(arguments)...}));
}
