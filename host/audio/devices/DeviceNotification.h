#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The registration of a window for device arrivals and removals. The sources of such changes
// (the MIDI sequencer's announce port, JACK's port callbacks) count themselves in while they run
// and announce each change; a registration receives those of its interface class, or of every
// class when it names none. Without any source there is nothing to register with.
class CDeviceNotification
{
public:
    // Receives arrived (true) or removed, the device's interface class and its name. It runs on the
    // announcing source's thread, never under a lock of this class.
    using Receiver =
        std::function<void(bool arrived, const std::string& interfaceClass, const std::string& name)>;

    CDeviceNotification() = default;
    // With a receiver, registers it.
    explicit CDeviceNotification(Receiver window, std::optional<std::string> interfaceClass = std::nullopt);
    virtual ~CDeviceNotification();
    CDeviceNotification(const CDeviceNotification&) = delete;
    CDeviceNotification& operator=(const CDeviceNotification&) = delete;

    // Unregisters, then registers; false (and unregistered) when no receiver is given or no source runs.
    bool Register(Receiver window, std::optional<std::string> interfaceClass = std::nullopt);
    // True also when nothing was registered.
    bool Unregister();
    bool IsRegistered() const { return registration_ != nullptr; }

    static void AddSource();
    static void RemoveSource();
    static void Announce(bool arrived, const std::string& interfaceClass, const std::string& name);

private:
    struct Registration;
    std::shared_ptr<Registration> registration_;
};
