/*
 * Keeps two lists of address entries behind one mutex: offers, which can be claimed once, and live
 * registrations, which can be looked up again and again. Adding an entry returns a move-only
 * handle holding its serial, and destroying that handle withdraws the entry. Claiming only marks
 * an offer, so the sender can still ask wasClaimed() until its handle goes. Serials come from one
 * counter shared by both lists and start at 1, which leaves 0 to mean none.
 */
#include "source/Core/Messages/AddressRegistry.h"

#include <algorithm>
#include <utility>

AddressRegistry& AddressRegistry::global()
{
    static AddressRegistry registry;
    return registry;
}

AddressRegistry::Offer::Offer(Offer&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), object_(std::exchange(other.object_, nullptr)),
      serial_(std::exchange(other.serial_, 0))
{}

AddressRegistry::Offer& AddressRegistry::Offer::operator=(Offer&& other) noexcept
{
    if (this != &other) {
        // Takes over the current offer so that its entry is withdrawn when this block ends;
        // overwriting the fields alone would leave that entry claimable. The self check matters
        // because moving into this local would empty both sides.
        Offer old(std::move(*this));
        registry_ = std::exchange(other.registry_, nullptr);
        object_ = std::exchange(other.object_, nullptr);
        serial_ = std::exchange(other.serial_, 0);
    }
    return *this;
}

AddressRegistry::Offer::~Offer()
{
    // Null after a move or for a default offer, so each entry is withdrawn by one handle only.
    if (registry_) {
        std::lock_guard lock(registry_->mutex_);
        registry_->withdraw(registry_->offers_, serial_);
    }
}

bool AddressRegistry::Offer::wasClaimed() const
{
    return registry_ && registry_->claimed(serial_);
}

AddressRegistry::Lifetime::Lifetime(Lifetime&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)), serial_(std::exchange(other.serial_, 0))
{}

AddressRegistry::Lifetime& AddressRegistry::Lifetime::operator=(Lifetime&& other) noexcept
{
    if (this != &other) {
        Lifetime old(std::move(*this));
        registry_ = std::exchange(other.registry_, nullptr);
        serial_ = std::exchange(other.serial_, 0);
    }
    return *this;
}

AddressRegistry::Lifetime::~Lifetime()
{
    if (registry_) {
        std::lock_guard lock(registry_->mutex_);
        registry_->withdraw(registry_->live_, serial_);
    }
}

AddressRegistry::Offer AddressRegistry::offer(const void* object, AddressKind kind)
{
    if (!object)
        return {};
    std::lock_guard lock(mutex_);
    const uint64_t serial = nextSerial_++;
    offers_.push_back({object, kind, serial, false});
    return Offer(this, object, serial);
}

AddressRegistry::Lifetime AddressRegistry::registerLive(const void* object, AddressKind kind)
{
    if (!object)
        return {};
    std::lock_guard lock(mutex_);
    const uint64_t serial = nextSerial_++;
    live_.push_back({object, kind, serial, false});
    return Lifetime(this, serial);
}

void* AddressRegistry::claim(int64_t address, AddressKind kind)
{
    if (address == 0)
        return nullptr;
    const auto* wanted = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
    std::lock_guard lock(mutex_);
    // The newest offer first: an object offered again while an older offer is still pending
    // (a nested send) is claimed through the message being handled now.
    for (auto it = offers_.rbegin(); it != offers_.rend(); ++it) {
        if (it->object == wanted && it->kind == kind && !it->claimed) {
            it->claimed = true;
            return const_cast<void*>(it->object);
        }
    }
    return nullptr;
}

uint64_t AddressRegistry::liveSerial(const void* object, AddressKind kind) const
{
    std::lock_guard lock(mutex_);
    // With several registrations of the same object and kind, the oldest one answers.
    for (const Entry& entry : live_)
        if (entry.object == object && entry.kind == kind)
            return entry.serial;
    return 0;
}

// The caller must already hold mutex_: it is not recursive, so locking here would deadlock the
// destructors.
void AddressRegistry::withdraw(std::vector<Entry>& entries, uint64_t serial)
{
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.serial == serial; }),
        entries.end());
}

// Takes the lock itself, unlike withdraw, so call it without holding mutex_.
bool AddressRegistry::claimed(uint64_t serial) const
{
    std::lock_guard lock(mutex_);
    for (const Entry& entry : offers_)
        if (entry.serial == serial)
            return entry.claimed;
    return false;
}
