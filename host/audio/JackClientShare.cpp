/*
 * Passes the life of the audio's JACK client on to the guest. Opened, Activated, Deactivated and
 * Closing run under lock_ and return early for a client that does not fit the shared state.
 * ServerGone and Cycle take no lock and read the atomic copies, which the locked methods keep in
 * step with client_ and guest_.
 */
#include "host/audio/JackClientShare.h"

CJackClientShare& CJackClientShare::Instance()
{
    // Used until the process ends: the audio thread may still run a cycle at exit.
    static CJackClientShare* share = new CJackClientShare;
    return *share;
}

void CJackClientShare::SetGuest(IJackClientGuest* guest)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (guest_ != nullptr && client_ != nullptr) {
        // Cleared before Detach, so that a cycle starting from here on finds no guest.
        cycleGuest_.store(nullptr, std::memory_order_release);
        guest_->Detach();
    }
    guest_ = guest;
    liveGuest_.store(guest, std::memory_order_release);
    if (guest_ == nullptr || client_ == nullptr)
        return;
    guest_->Attach(client_);
    // Published only after Attach has returned; a cycle must not reach a guest that has no client
    // yet.
    cycleGuest_.store(guest_, std::memory_order_release);
    // A guest that arrives after the client's activation missed that call, so it is made up for
    // here.
    if (active_)
        guest_->Activated();
}

void CJackClientShare::Opened(_jack_client* client)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ != nullptr || client == nullptr)
        return;
    client_ = client;
    active_ = false;
    sharedClient_.store(client, std::memory_order_release);
    if (guest_ != nullptr) {
        guest_->Attach(client);
        cycleGuest_.store(guest_, std::memory_order_release);
    }
}

void CJackClientShare::Activated(_jack_client* client)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || client != client_)
        return;
    active_ = true;
    if (guest_ != nullptr)
        guest_->Activated();
}

void CJackClientShare::Deactivated(_jack_client* client)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || client != client_)
        return;
    active_ = false;
    if (guest_ != nullptr)
        guest_->Deactivated();
}

void CJackClientShare::ServerGone(_jack_client* client)
{
    // JACK's thread: the interface thread may hold the lock while it waits in the library.
    if (client == nullptr || client != sharedClient_.load(std::memory_order_acquire))
        return;
    if (IJackClientGuest* guest = liveGuest_.load(std::memory_order_acquire))
        guest->ServerGone();
}

void CJackClientShare::Closing(_jack_client* client)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || client != client_)
        return;
    // Same order as in SetGuest: first out of the cycle, then detached, then the client is
    // forgotten.
    cycleGuest_.store(nullptr, std::memory_order_release);
    if (guest_ != nullptr)
        guest_->Detach();
    client_ = nullptr;
    active_ = false;
    sharedClient_.store(nullptr, std::memory_order_release);
}
