#include "TLDaemonController.h"

TLDaemonController::TLDaemonController(QObject *parent)
    : QObject(parent)
{}

TLDaemonController::~TLDaemonController() = default;
