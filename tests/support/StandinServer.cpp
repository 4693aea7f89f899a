/*
 * Starts the BackendStandin base in each constructor and aborts the test process with its error
 * when it cannot start.
 */
#include "StandinServer.h"

#include <QtGlobal>

namespace vantrell::test {

namespace {
void startOrDie(standin::BackendStandin &server)
{
    if (!server.start())
        qFatal("cannot start the backend stand-in: %s", qPrintable(server.errorString()));
}
}

StandinServer::StandinServer()
{
    startOrDie(*this);
}

StandinServer::StandinServer(Options options) : BackendStandin(std::move(options))
{
    startOrDie(*this);
}

}
