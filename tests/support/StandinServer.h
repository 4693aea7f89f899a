#pragma once

#include "BackendStandin.h"

namespace vantrell::test {

// The backend stand-in listening on 127.0.0.1 at a free port for the life of the object; give
// baseURL() to the client. Scripts, recorded requests and accounts are BackendStandin's.
// Declare it before the client under test, so the client's connections close first.
class StandinServer : public standin::BackendStandin
{
public:
    StandinServer();
    explicit StandinServer(Options options);
};

}
