/*
 * Silences all 16 channels in turn through the output interface, which does the sending, the
 * pausing and the message dispatching. Quitting is noticed only where DispatchWaiting is called,
 * and then the rest of the run is dropped.
 */
#include "host/app/lumohost/MidiPanic.h"

#include "host/ui/Resources.h"

#include <cstdio>

bool SendMidiPanic(IMidiPanicOutput& output)
{
    for (int channel = 0; channel < 16; ++channel) {
        char text[128];
        // The resource text is itself the printf format and must take one int; channel index 9
        // shows as 10.
        std::snprintf(text, sizeof text, loadString(111).c_str(), channel + 1);
        output.ShowStatus(text);
        const auto controller = static_cast<uint8_t>(0xB0 + channel);
        auto send = [&output](uint8_t status, uint8_t data1, uint8_t data2, int pause) {
            output.Send(status, data1, data2);
            output.Pause(pause);
        };
        send(controller, 123, 0, 10);
        // Data bytes 0 and 64 make 64 * 128 + 0 = 8192, the centre of the 14-bit bend.
        send(static_cast<uint8_t>(0xE0 + channel), 0, 64, 2);
        send(controller, 64, 0, 2);
        send(controller, 1, 0, 2);
        send(controller, 121, 0, 10);
        for (int note = 0; note < 128; ++note) {
            // Notes 0, 32, 64 and 96 let the window react during the long run of note-offs.
            if (note % 32 == 0 && !output.DispatchWaiting())
                return false;
            send(static_cast<uint8_t>(0x80 + channel), static_cast<uint8_t>(note), 0, 1);
        }
        send(controller, 7, 100, 2);
        send(controller, 11, 127, 2);
        if (!output.DispatchWaiting())
            return false;
    }
    output.ShowStatus(loadString(57345));
    return true;
}
