#pragma once

#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "TemporaryRoot.h"

#include "ipc/TLCommunicationProtocol.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLPlugInLoader.h"

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The staged action plug-ins in a fresh root, with logind on a private system bus whose console user is
// the one running the test. A process binds the system bus at its first use, so one bus serves every
// test of a program; logind's calls are kept in the mock's log.
class ActionPlugInTest : public testing::Test
{
protected:
    static inline const QString login1 = LogindStandIn::busName;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The plug-ins folder of the stage, as the daemon finds it under an installed root.
    static QString stagedPlugInsFolder();
    // The daemon's rule applied to the staged folder; the entry of that identifier, or an empty one.
    static TLPlugInLoader::LoadedPlugIn loadStaged(const QString &identifier);
    // An occurrence object of the staged bundle, as the daemon makes one per record.
    static std::unique_ptr<TLDaemonPlugIn> daemonSide(const QString &bundleName);
    static QString mappedFiles();

    // Starts a process standing for the console user's agent and waits until it can be reached; this
    // process then serves the communication center as the daemon does.
    void startConsoleAgent();
    // The same for a process standing for the daemon.
    void startDaemonStandIn();
    // The names of the requests the stand-ins were sent, in order.
    QStringList agentRequests() const;
    // The user-info of the stand-ins' requests, in order.
    QList<QJsonObject> requestInfos() const;
    QByteArray log() const;

    static inline PrivateDBus *systemBus = nullptr;
    static inline bool logindStarted = false;
    TemporaryRoot root;

private:
    void startPeer(const QString &processName);

    class Controller : public QObject, public TLCommunicationProtocol
    {};

    Controller _controller;
    QTemporaryDir _links;
    QObject _owner;
    QList<QProcess *> _peers;
};
