#pragma once

#include "ipc/OSKCallError.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QIODevice>
#include <QObject>
#include <QStringList>

#include <optional>

// tarnoly-admin: runs one command against the daemon and prints what it answers. It is the
// communication center's observer, as every process that posts must have one, but it never publishes
// itself: nobody calls the tool.
class TLAdminTool : public QObject, public TLCommunicationProtocol
{
    Q_OBJECT

public:
    enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

    static inline const QString programName = QStringLiteral("tarnoly-admin");

    // Results go to `out`, messages to `err`.
    TLAdminTool(QIODevice &out, QIODevice &err);
    ~TLAdminTool() override;

    // Runs the command that the arguments name (the program's own name first, as in argv); the exit code.
    int run(const QStringList &arguments);

private:
    enum class Request { Reads, Changes };

    int version();
    int ping();
    int schedule();
    int setSchedule(const QString &path);
    int reload();
    int plugIns();
    int sendPreferences(const QString &path);

    // The daemon's answer to one operation; nothing, and a message on `err`, when it gave none.
    std::optional<QVariant> ask(const QString &operation, const QVariantList &arguments, Request request);
    void explainFailure(const OSKCallError &error, Request request);
    // Whether one request with these arguments fits in what the daemon accepts.
    static bool fitsInOneRequest(const QString &target, const QString &operation,
                                 const QVariantList &arguments);

    QString helpText() const;
    int usageError(const QString &message);
    int inputError(const QString &path, const QString &problem);
    int unexpectedAnswer(const QString &operation);
    void print(const QString &line);
    void complain(const QString &message);

    QIODevice &_out;
    QIODevice &_err;
};
