#include "TLPrefPaneControllerProtocol.h"

// Out of line, so that the protocol's type information lives in the Kit alone and a host recognises a
// pane loaded from its own code object.
TLPrefPaneControllerProtocol::~TLPrefPaneControllerProtocol() = default;
