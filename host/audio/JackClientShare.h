#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct _jack_client;

// What lives on the audio's JACK client besides the audio: the JACK MIDI ports.
class IJackClientGuest
{
public:
    virtual ~IJackClientGuest() = default;
    // The audio's client is open and not yet active: callbacks may still be set on it.
    virtual void Attach(_jack_client* client) = 0;
    // The client runs (again): connections can be made; a deactivation dropped the old ones.
    virtual void Activated() = 0;
    // The client was deactivated: no cycle runs until it is activated again.
    virtual void Deactivated() = 0;
    // The client's server went. On JACK's thread: sets flags only.
    virtual void ServerGone() = 0;
    // The client is about to close; nothing of it may be used after this returns.
    virtual void Detach() = 0;
    // Inside the client's cycle, on the audio thread: no lock, no allocation, no wait.
    virtual void Cycle(uint32_t frames) = 0;
};

// While the host's audio runs on a JACK server, its client is the process's only client of that
// server: the MIDI ports are its ports and run inside its cycles, so that only the audio side opens
// and closes a client (two clients reconnecting at once may wait forever for the library's
// process-wide lock) and a server's restart brings both back with the audio's reopening. The audio
// side tells what happens to its client; the guest follows.
class CJackClientShare
{
public:
    static CJackClientShare& Instance();

    // The audio's device is on JACK: the guest opens no client of its own and waits for the
    // audio's (across a server's restart too).
    void SetAudioOnJack(bool onJack) { audioOnJack_.store(onJack, std::memory_order_release); }
    bool AudioOnJack() const { return audioOnJack_.load(std::memory_order_acquire); }

    // The guest, at most one; one that arrives while a client is open attaches to it at once.
    void SetGuest(IJackClientGuest* guest);

    // From the audio side. A client opened while another one is shared stays unshared (a driver
    // opened only to read a device's properties).
    void Opened(_jack_client* client);
    void Activated(_jack_client* client);
    void Deactivated(_jack_client* client);
    void ServerGone(_jack_client* client);
    void Closing(_jack_client* client);

    // On the audio thread, every cycle of the shared client.
    void Cycle(uint32_t frames)
    {
        if (IJackClientGuest* guest = cycleGuest_.load(std::memory_order_acquire))
            guest->Cycle(frames);
    }

private:
    std::mutex lock_;  // the shared client and the guest, on the threads that open and close
    _jack_client* client_ = nullptr;
    bool active_ = false;
    IJackClientGuest* guest_ = nullptr;
    std::atomic<_jack_client*> sharedClient_{nullptr};  // for the server's end, on JACK's thread
    std::atomic<IJackClientGuest*> liveGuest_{nullptr};
    std::atomic<IJackClientGuest*> cycleGuest_{nullptr};
    std::atomic<bool> audioOnJack_{false};
};
