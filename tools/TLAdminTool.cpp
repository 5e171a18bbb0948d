/*
 * Implements tarnoly-admin. run parses the arguments, checks the command against the table in
 * commands() and dispatches to one method per command, each returning Success, Failure or
 * UsageError as the exit status. Commands that talk to the daemon go through ask, which finds the
 * daemon through the shared TLCommunicationCenter and calls one operation. On any failure, ask
 * writes the matching message to the error device. Commands taking a FILE validate it with
 * TLAdminInput and check that the request fits one frame before contacting the daemon, so a bad
 * file sends nothing.
 */
#include "TLAdminTool.h"

#include "TLAdminInput.h"

#include "foundation/OSKNotification.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"
#include "ipc/OSKFrameCodec.h"
#include "ipc/OSKServerConnection.h"
#include "ipc/TLAdminProtocol.h"
#include "ipc/TLCommunicationCenter.h"
#include "system/OSKLog.h"

#include <QCommandLineParser>
#include <QElapsedTimer>

namespace {

struct Command
{
    QString name;
    QString argument; // empty for a command that takes none
    QString summary;
};

// The single table behind the help text, the name lookup and the argument count. run's dispatch
// must have a branch for each name, with the last one falling through to sendPreferences.
const QList<Command> &commands()
{
    static const QList<Command> table{
        {QStringLiteral("version"), {}, QStringLiteral("print the daemon's version")},
        {QStringLiteral("ping"), {}, QStringLiteral("check that the daemon answers")},
        {QStringLiteral("schedule"),
         {},
         QStringLiteral("print the daemon's schedule as an XML property list")},
        {QStringLiteral("set-schedule"), QStringLiteral("FILE"),
         QStringLiteral("store the schedule of FILE; reload applies it")},
        {QStringLiteral("reload"), {}, QStringLiteral("have the daemon apply the schedule it holds")},
        {QStringLiteral("plugins"), {}, QStringLiteral("list the identifiers of the loaded plug-ins")},
        {QStringLiteral("send-prefs"), QStringLiteral("FILE"),
         QStringLiteral("send FILE as the whole preferences, as the preference pane does")},
    };
    return table;
}

// A linear search that returns a pointer into the static table, valid for the program's life, or
// nullptr for an unknown name.
const Command *commandNamed(const QString &name)
{
    for (const Command &command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

const QString notRunningMessage = QStringLiteral("the daemon is not running (no answer from \"%1\")")
                                      .arg(TLCommunicationCenter::daemonName());
const QString scheduleRefusalMessage =
    QStringLiteral("the daemon refused the request (root or an administrator may change the schedule)");

} // namespace

// QIODevice cannot be copied, so the devices are held by reference and must outlive the tool.
TLAdminTool::TLAdminTool(QIODevice &out, QIODevice &err)
    : _out(out)
    , _err(err)
{
    // Posting needs an observer; the center holds it weakly, so it goes with the tool.
    TLCommunicationCenter::sharedInstance().setObserver(this);
}

TLAdminTool::~TLAdminTool() = default;

// Returns the exit status. A parse failure such as an unknown option exits with 2 through
// usageError, carrying the parser's own text.
int TLAdminTool::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Show the tool's version."));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to ask of the daemon."));
    // A file name that starts with a dash can still follow "--".
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help is checked before --version and before any command, so "--help ping" only prints the
    // help and needs no daemon.
    if (parser.isSet(helpOption)) {
        _out.write(helpText().toUtf8());
        return Success;
    }
    // The tool's own compiled-in version; the version command asks the daemon instead.
    if (parser.isSet(versionOption)) {
        print(QStringLiteral("%1 %2").arg(programName, QStringLiteral(TARNOLY_VERSION)));
        return Success;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString name = positional.takeFirst();
    const Command *command = commandNamed(name);
    if (!command)
        return usageError(QStringLiteral("unknown command \"%1\"").arg(name));
    // The table's placeholder decides the count: "FILE" means exactly one positional argument and
    // none means zero, so "set-schedule" alone gives "set-schedule takes one FILE".
    const qsizetype wanted = command->argument.isEmpty() ? 0 : 1;
    if (positional.size() != wanted) {
        return usageError(wanted == 0 ? QStringLiteral("%1 takes no argument").arg(name)
                                      : QStringLiteral("%1 takes one %2").arg(name, command->argument));
    }

    if (name == QLatin1String("version"))
        return version();
    if (name == QLatin1String("ping"))
        return ping();
    if (name == QLatin1String("schedule"))
        return schedule();
    if (name == QLatin1String("set-schedule"))
        return setSchedule(positional.first());
    if (name == QLatin1String("reload"))
        return reload();
    if (name == QLatin1String("plugins"))
        return plugIns();
    // Only send-prefs remains at this point, since commandNamed accepted the name.
    return sendPreferences(positional.first());
}

// Commands -------------------------------------------------------------------------------------------

int TLAdminTool::version()
{
    // Request::Reads selects the plain refusal text in explainFailure.
    const std::optional<QVariant> answer = ask(TLAdminProtocol::versionOperation, {}, Request::Reads);
    if (!answer)
        return Failure;
    if (answer->typeId() != QMetaType::QString)
        return unexpectedAnswer(TLAdminProtocol::versionOperation);
    print(answer->toString());
    return Success;
}

int TLAdminTool::ping()
{
    const std::optional<QVariant> answer = ask(TLCommunicationProtocol::pongOperation, {}, Request::Reads);
    if (!answer)
        return Failure;
    // Anything other than a boolean true is an unexpected answer, not a failure to reach the
    // daemon.
    if (answer->typeId() != QMetaType::Bool || !answer->toBool())
        return unexpectedAnswer(TLCommunicationProtocol::pongOperation);
    print(QStringLiteral("the daemon answers"));
    return Success;
}

int TLAdminTool::schedule()
{
    const std::optional<QVariant> answer = ask(TLAdminProtocol::scheduleArrayOperation, {}, Request::Reads);
    if (!answer)
        return Failure;
    // Preferences without a schedule hold no entry: printed as the empty array, which set-schedule takes
    // back.
    if (answer->isValid() && answer->typeId() != QMetaType::QVariantList)
        return unexpectedAnswer(TLAdminProtocol::scheduleArrayOperation);
    const QByteArray data = OSKPropertyList::toData(answer->isValid() ? *answer : QVariant(QVariantList()));
    // toData returning no bytes is treated as an answer it could not encode.
    if (data.isEmpty())
        return unexpectedAnswer(TLAdminProtocol::scheduleArrayOperation);
    _out.write(data);
    return Success;
}

int TLAdminTool::setSchedule(const QString &path)
{
    QVariantList entries;
    QString problem;
    if (!TLAdminInput::readScheduleArray(path, &entries, &problem))
        return inputError(path, problem);
    // The whole array goes as the call's single argument.
    const QVariantList arguments{QVariant(entries)};
    // Measured before the daemon is contacted, so an oversized schedule exits with 2 and sends
    // nothing.
    if (!fitsInOneRequest(OSKServerConnection::rootTarget, TLAdminProtocol::setScheduleArrayOperation,
                          arguments))
        return inputError(path,
                          QStringLiteral("is too large to send (the daemon takes at most %1 MiB at once)")
                              .arg(OSKFrameCodec::maximumPayloadLength >> 20));
    if (!ask(TLAdminProtocol::setScheduleArrayOperation, arguments, Request::Changes))
        return Failure;
    // Logged only after the daemon accepted the change; a refusal has already returned above.
    OSKLog("Calendrier envoye au demon (%d entrees)", int(entries.size()));
    return Success;
}

int TLAdminTool::reload()
{
    if (!ask(TLAdminProtocol::reloadScheduleArrayOperation, {}, Request::Changes))
        return Failure;
    OSKLog("Calendrier reapplique par le demon");
    return Success;
}

int TLAdminTool::plugIns()
{
    const std::optional<QVariant> answer =
        ask(TLAdminProtocol::availablePlugInsOperation, {}, Request::Reads);
    if (!answer)
        return Failure;
    if (answer->typeId() != QMetaType::QVariantList)
        return unexpectedAnswer(TLAdminProtocol::availablePlugInsOperation);
    QStringList identifiers;
    // One non-string element fails the whole command before anything is printed, because printing
    // waits for the sort.
    for (const QVariant &identifier : answer->toList()) {
        if (identifier.typeId() != QMetaType::QString)
            return unexpectedAnswer(TLAdminProtocol::availablePlugInsOperation);
        identifiers << identifier.toString();
    }
    identifiers.sort();
    for (const QString &identifier : identifiers)
        print(identifier);
    return Success;
}

int TLAdminTool::sendPreferences(const QString &path)
{
    QVariantMap preferences;
    QString problem;
    if (!TLAdminInput::readPreferences(path, &preferences, &problem))
        return inputError(path, problem);
    // The dictionary as read, schedule included, becomes the notification's payload.
    const OSKNotification notification(TLNotificationNames::daemonMustReloadPrefs,
                                       TLNotificationNames::daemonTag, preferences);
    // Sized as one postNotification call to the center's target, carrying the encoded
    // notification.
    if (!fitsInOneRequest(TLCommunicationCenter::servedTarget,
                          TLCommunicationCenter::postNotificationOperation,
                          {TLCommunicationCenter::encodeNotification(notification)}))
        return inputError(path,
                          QStringLiteral("is too large to send (the daemon takes at most %1 MiB at once)")
                              .arg(OSKFrameCodec::maximumPayloadLength >> 20));
    // A post only says yes or no: asking first tells an absent daemon from one that turns the post down.
    if (!ask(TLCommunicationProtocol::pongOperation, {}, Request::Reads))
        return Failure;
    // Timing the post tells a time-out from a refusal: a false return after at least timeOutMs is
    // reported as too slow, and an earlier one as refused.
    QElapsedTimer clock;
    clock.start();
    if (!TLCommunicationCenter::sharedInstance().postNotificationToDaemon(notification)) {
        if (clock.elapsed() >= TLCommunicationCenter::timeOutMs)
            complain(QStringLiteral("the daemon did not take the preferences in time (%1 seconds)")
                         .arg(TLCommunicationCenter::timeOutMs / 1000));
        else
            complain(QStringLiteral("the daemon refused the preferences (root or an administrator may "
                                    "change them)"));
        return Failure;
    }
    OSKLog("Preferences envoyees au demon (%d entrees au calendrier)",
           int(preferences.value(TLScheduleKeys::scheduleArray).toList().size()));
    return Success;
}

// Talking to the daemon ------------------------------------------------------------------------------

std::optional<QVariant> TLAdminTool::ask(const QString &operation, const QVariantList &arguments,
                                         Request request)
{
    // No daemon object means nothing answers under the daemon's name; this is reported as not
    // running, and no call is made.
    const std::optional<TLRemoteObject> daemon = TLCommunicationCenter::sharedInstance().daemonObject();
    if (!daemon) {
        complain(notRunningMessage);
        return std::nullopt;
    }
    const tl::expected<QVariant, OSKCallError> result = daemon->call(operation, arguments);
    if (!result.has_value()) {
        // request changes only the wording of a remote refusal; every other error kind reads the
        // same for reads and changes.
        explainFailure(result.error(), request);
        return std::nullopt;
    }
    return *result;
}

void TLAdminTool::explainFailure(const OSKCallError &error, Request request)
{
    switch (error.kind) {
    case OSKConnectionError::RemoteError:
        complain(request == Request::Changes ? scheduleRefusalMessage
                                             : QStringLiteral("the daemon refused the request"));
        // The daemon's own message, when it sent one, follows on a second line.
        if (!error.message.isEmpty())
            complain(QStringLiteral("the daemon said: %1").arg(error.message));
        return;
    case OSKConnectionError::RequestTimeout:
    case OSKConnectionError::ReplyTimeout:
        complain(QStringLiteral("the daemon did not answer in time (%1 seconds)")
                     .arg(TLCommunicationCenter::timeOutMs / 1000));
        return;
    case OSKConnectionError::PeerLost:
        complain(QStringLiteral("the daemon closed the connection before answering"));
        return;
    case OSKConnectionError::ProtocolError:
        complain(QStringLiteral("the daemon's answer could not be read"));
        return;
    // Connection-level failures all read as the daemon not running, the same text as when no
    // daemon object is found.
    case OSKConnectionError::NoSuchPeer:
    case OSKConnectionError::WrongPeerUser:
    case OSKConnectionError::ConnectFailed:
        complain(notRunningMessage);
        return;
    }
}

bool TLAdminTool::fitsInOneRequest(const QString &target, const QString &operation,
                                   const QVariantList &arguments)
{
    // Encodes the request as the codec would frame it. An empty frame counts as not fitting, which
    // both callers report as too large.
    return !OSKFrameCodec::requestFrame({0, target, operation, arguments}).isEmpty();
}

// Messages -------------------------------------------------------------------------------------------

QString TLAdminTool::helpText() const
{
    QString text = QStringLiteral("Usage: %1 [options] <command> [FILE]\n"
                                  "Asks the Tarnoly daemon (%2) for its state or changes its schedule.\n\n"
                                  "Commands:\n")
                       .arg(programName, TLCommunicationCenter::daemonName());
    for (const Command &command : commands()) {
        const QString synopsis =
            command.argument.isEmpty() ? command.name : command.name + u' ' + command.argument;
        // A negative field width left-aligns the synopsis in 18 columns, so "reload" gets 12
        // spaces and then the two-space gap before its summary.
        text += QStringLiteral("  %1  %2\n").arg(synopsis, -18).arg(command.summary);
    }
    text += QStringLiteral("\nOptions:\n"
                           "  -h, --help          show this help\n"
                           "  --version           show the tool's version\n\n"
                           "FILE is a property list, XML or binary: for set-schedule an array of schedule\n"
                           "entries or a dictionary holding them under \"Schedule Array\"; for send-prefs\n"
                           "a preferences dictionary, which replaces the daemon's whole preferences file.\n\n"
                           "Exit status: 0 on success; 1 when the daemon is not running, refuses or fails;\n"
                           "2 for a usage error or a file that cannot be sent (nothing is sent then).\n"
                           "Changing the schedule takes root or an administrator.\n");
    return text;
}

int TLAdminTool::usageError(const QString &message)
{
    complain(message);
    // Usage errors add a hint line, unlike input errors and daemon failures.
    _err.write(QStringLiteral("Try '%1 --help' for more information.\n").arg(programName).toUtf8());
    return UsageError;
}

int TLAdminTool::inputError(const QString &path, const QString &problem)
{
    // TLAdminInput's problem phrase follows the path. "nothing was sent" holds because every input
    // check runs before ask.
    complain(QStringLiteral("%1: %2; nothing was sent").arg(path, problem));
    return UsageError;
}

// A wrong-typed answer exits with 1, since the daemon was reached; the operation name is quoted in
// the message.
int TLAdminTool::unexpectedAnswer(const QString &operation)
{
    complain(QStringLiteral("the daemon gave an unexpected answer to \"%1\"").arg(operation));
    return Failure;
}

void TLAdminTool::print(const QString &line)
{
    _out.write((line + u'\n').toUtf8());
}

void TLAdminTool::complain(const QString &message)
{
    // Every error line is prefixed with the program name and ends in a newline.
    _err.write(QStringLiteral("%1: %2\n").arg(programName, message).toUtf8());
}
