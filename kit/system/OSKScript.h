#pragma once

#include <QString>

class OSKProcessHandle;

// The script runner of the toolkit offered to plug-ins: POSIX shell texts and files, run by /bin/sh,
// their outcome logged; and the polite quit of an application, which plug-ins reach through the same
// runner so that its failures are logged the same way.
class OSKScript
{
public:
    // Starts the text in its own shell without waiting; reads nothing back, reports nothing.
    static void executeScriptInNSTask(const QString &text);
    // Checks the text with "sh -n" ("Impossible de compiler le script" when it does not parse), then
    // runs it to its end and logs its error (a non-zero status, with what it wrote on its error
    // output) or what it wrote on its output, if anything.
    static void executeScript(const QString &text);
    // Runs a script file to its end, logging as above; a file that cannot be read is an error.
    static void executeScriptFile(const QString &path);
    // Asks a running application to quit, as its user would: the window manager's close request to each
    // of the windows its process owns on the user's display and its own quit action on the session bus,
    // where it offers one; then waits for it to end. Having neither, or still running after the wait, is
    // logged as the runner's error. Blocks the calling thread meanwhile.
    static void quitApplication(const QString &name, const OSKProcessHandle &process);

    // How long quitApplication waits for the application to end.
    static constexpr int quitWaitMs = 15000;
};
