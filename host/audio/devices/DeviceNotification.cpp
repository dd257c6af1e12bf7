/*
 * Keeps one process-wide list of receivers and passes each announced device change to those whose
 * interface class matches. A mutex guards the list and the count of running sources. Register
 * works only after AddSource has raised that count, while Announce delivers to whoever is listed
 * without looking at it.
 */
#include "host/audio/devices/DeviceNotification.h"

#include <algorithm>
#include <mutex>
#include <vector>

struct CDeviceNotification::Registration
{
    Receiver receiver;
    std::optional<std::string> interfaceClass;
};

namespace {

struct Registry
{
    std::mutex mutex;
    int sources = 0;
    std::vector<std::shared_ptr<void>> registrations;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

}  // namespace

CDeviceNotification::CDeviceNotification(Receiver window, std::optional<std::string> interfaceClass)
{
    if (window)
        Register(std::move(window), std::move(interfaceClass));
}

CDeviceNotification::~CDeviceNotification()
{
    Unregister();
}

bool CDeviceNotification::Register(Receiver window, std::optional<std::string> interfaceClass)
{
    Unregister();
    if (!window)
        return false;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.sources == 0)
        return false;
    registration_ =
        std::make_shared<Registration>(Registration{std::move(window), std::move(interfaceClass)});
    r.registrations.push_back(registration_);
    return true;
}

bool CDeviceNotification::Unregister()
{
    if (!registration_)
        return true;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The list holds untyped pointers, so the cast is needed to compare; the entry goes by
    // identity, not by content.
    std::erase(r.registrations, std::static_pointer_cast<void>(registration_));
    registration_.reset();
    return true;
}

void CDeviceNotification::AddSource()
{
    std::lock_guard lock(registry().mutex);
    ++registry().sources;
}

void CDeviceNotification::RemoveSource()
{
    std::lock_guard lock(registry().mutex);
    // Stops at zero: at -1, the next AddSource would only reach 0 and Register would still refuse.
    // Existing registrations stay listed.
    registry().sources = std::max(0, registry().sources - 1);
}

void CDeviceNotification::Announce(bool arrived, const std::string& interfaceClass, const std::string& name)
{
    std::vector<std::shared_ptr<void>> receivers;
    {
        std::lock_guard lock(registry().mutex);
        // The copied pointers keep every registration alive during the calls, so a receiver may
        // register or unregister without deadlock. One removed after this copy can still be
        // called.
        receivers = registry().registrations;
    }
    for (const auto& entry : receivers) {
        const auto& registration = *static_cast<const Registration*>(entry.get());
        if (!registration.interfaceClass || *registration.interfaceClass == interfaceClass)
            registration.receiver(arrived, interfaceClass, name);
    }
}
