#pragma once
// What the SDK server needs from the program: its lights as plain controllers and
// somewhere to send what clients ask for. The server calls every member on its own
// thread; an implementation answers from data of its own and hands device work to
// whichever thread owns the device, never blocking the server on it.
#include "sdkserver/SdkProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdk {

using ClientId = uint64_t;

class LightingHost {
public:
    virtual ~LightingHost() = default;
    // The controllers as they stand now, indexed as clients address them.
    virtual std::vector<Controller> Controllers() = 0;
    // A whole frame for controller `index`, one colour per LED; the newest frame wins.
    virtual void DirectFrame(ClientId client, uint32_t index, std::vector<Colour> colours) = 0;
    // Mode `mode` (an index into the controller's modes) with the client's settings;
    // save: the choice is kept as the device's own lighting.
    virtual void SetMode(ClientId client, uint32_t index, uint32_t mode, const Mode& settings, bool save) = 0;
    // The client is gone: what it drove returns to the device's own lighting.
    virtual void Release(ClientId client) = 0;
    virtual void ClientNamed(ClientId /*client*/, const std::string& /*name*/) {}
};

} // namespace sdk
