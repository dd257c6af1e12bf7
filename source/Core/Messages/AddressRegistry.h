// Addresses that travel inside messages between processor and controller, checked before use.
//
// A sender offers each object whose address it puts into a message, for as long as the message
// is being sent; the receiver claims the address once, naming the kind of object it expects.
// An address that was never offered, was offered as another kind, was already claimed or whose
// offer has ended gives null, so a forged or replayed message cannot make the receiver touch
// memory it does not own. Objects that a receiver keeps beyond one message (the other side's
// connection point, the processor's shared display block) are also registered as live for their
// whole lifetime; the keeper checks that registration each time it uses them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

enum class AddressKind : uint8_t
{
    ConnectionPoint,  // a processor's or controller's IConnectionPoint
    SharedData,       // the processor's NorvaDSPSharedData block
    Json,             // an nlohmann::json value to read or fill
    EmbedInfoList,    // the caller's EmbedInfoList of "GetEmbedInfo"
    MidiClip,         // a clip handed over with "ClipLoadData"; the claimer takes ownership
    ClipNoteHolder,   // the note holder of a "ClipEditAction"; the claimer takes ownership
    ClipPointList,    // the point list of a "ClipEditAction"; the claimer takes ownership
    LFOPointModList,  // the whole list of "LFOPointModAssignmentAction" 4; the claimer takes ownership
};

class AddressRegistry
{
public:
    static AddressRegistry& global();

    // An offer: claimable once while the offer lives.
    class Offer
    {
    public:
        Offer() = default;
        Offer(Offer&& other) noexcept;
        Offer& operator=(Offer&& other) noexcept;
        ~Offer();

        // True once the receiver has claimed the object.
        bool wasClaimed() const;
        const void* object() const { return object_; }

    private:
        friend class AddressRegistry;
        Offer(AddressRegistry* registry, const void* object, uint64_t serial)
            : registry_(registry), object_(object), serial_(serial)
        {}
        AddressRegistry* registry_ = nullptr;
        const void* object_ = nullptr;
        uint64_t serial_ = 0;
    };

    // A live registration, held by the object itself for its lifetime.
    class Lifetime
    {
    public:
        Lifetime() = default;
        Lifetime(Lifetime&& other) noexcept;
        Lifetime& operator=(Lifetime&& other) noexcept;
        ~Lifetime();

    private:
        friend class AddressRegistry;
        Lifetime(AddressRegistry* registry, uint64_t serial) : registry_(registry), serial_(serial) {}
        AddressRegistry* registry_ = nullptr;
        uint64_t serial_ = 0;
    };

    [[nodiscard]] Offer offer(const void* object, AddressKind kind);
    [[nodiscard]] Lifetime registerLive(const void* object, AddressKind kind);

    // The offered object at that address, once; null when it is not claimable as that kind.
    void* claim(int64_t address, AddressKind kind);
    template <typename T>
    T* claimAs(int64_t address, AddressKind kind)
    {
        return static_cast<T*>(claim(address, kind));
    }

    // The serial of the live registration of that object and kind, 0 when it is not live.
    // A new object at the address of a dead one gets a new serial.
    uint64_t liveSerial(const void* object, AddressKind kind) const;

private:
    struct Entry
    {
        const void* object;
        AddressKind kind;
        uint64_t serial;
        bool claimed;
    };
    void withdraw(std::vector<Entry>& entries, uint64_t serial);
    bool claimed(uint64_t serial) const;

    mutable std::mutex mutex_;
    std::vector<Entry> offers_;
    std::vector<Entry> live_;
    uint64_t nextSerial_ = 1;
};

// An address kept across messages: accepted from a claim only when the object is registered as
// live, and answered by get only while that registration lasts.
template <typename T>
class KeptAddress
{
public:
    explicit KeptAddress(AddressKind kind) : kind_(kind) {}

    // Keeps a claimed object; false (and nothing kept) when it is null or not live.
    bool keep(T* object)
    {
        const uint64_t serial = object ? AddressRegistry::global().liveSerial(object, kind_) : 0;
        if (serial == 0)
            return false;
        object_ = object;
        serial_ = serial;
        return true;
    }
    T* get() const
    {
        if (!object_ || AddressRegistry::global().liveSerial(object_, kind_) != serial_)
            return nullptr;
        return object_;
    }
    void clear()
    {
        object_ = nullptr;
        serial_ = 0;
    }

private:
    AddressKind kind_;
    T* object_ = nullptr;
    uint64_t serial_ = 0;
};
