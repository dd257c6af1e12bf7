// Whether another client may connect to a JACK port yet: a program's ports are listed as soon as
// it registers them, before its client is active and takes connections.
#pragma once

#include <jack/jack.h>

#include <string>

namespace testsupport {

inline bool portTakesConnections(const std::string& server, const std::string& port)
{
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open("lumohostprobe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, server.c_str());
    if (probe == nullptr)
        return false;
    bool connected = false;
    jack_port_t* input = jack_port_register(probe, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (input != nullptr && jack_port_by_name(probe, port.c_str()) != nullptr && jack_activate(probe) == 0) {
        connected = jack_connect(probe, port.c_str(), jack_port_name(input)) == 0;
        if (connected)
            jack_disconnect(probe, port.c_str(), jack_port_name(input));
        jack_deactivate(probe);
    }
    jack_client_close(probe);
    return connected;
}

}  // namespace testsupport
