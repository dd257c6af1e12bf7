// The bytes of one message of a MIDI file: up to eight held in place, which covers every channel
// message and the short meta events, longer ones (system exclusive, texts) on the heap. A read
// file holds one of these per event, and most events are three bytes long: kept in place they
// cost no block of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>

// The value of capacity_ decides which member of store_ is live: kInPlace means the bytes sit in
// the object, anything larger means store_.heap is an array owned by this object. Growth and moves
// can relocate the bytes, so pointers and iterators taken earlier do not survive them.
class MidiMessageBytes
{
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;

    static constexpr uint32_t kInPlace = 8;

    MidiMessageBytes() = default;
    MidiMessageBytes(std::initializer_list<uint8_t> bytes) { append(bytes.begin(), bytes.end()); }
    MidiMessageBytes(const std::vector<uint8_t>& bytes) { append(bytes.data(), bytes.data() + bytes.size()); }
    MidiMessageBytes(const MidiMessageBytes& other) { append(other.begin(), other.end()); }
    MidiMessageBytes(MidiMessageBytes&& other) noexcept { take(other); }
    MidiMessageBytes& operator=(const MidiMessageBytes& other)
    {
        if (this != &other) {
            // Keeps the capacity, so a heap block that is already large enough is used again, and
            // growth has no old bytes to carry over.
            size_ = 0;
            append(other.begin(), other.end());
        }
        return *this;
    }
    MidiMessageBytes& operator=(MidiMessageBytes&& other) noexcept
    {
        if (this != &other) {
            // Must come before take, which overwrites store_ and would lose the only pointer to a
            // block held here.
            release();
            take(other);
        }
        return *this;
    }
    ~MidiMessageBytes() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return onHeap() ? store_.heap : store_.inPlace; }
    const uint8_t* data() const { return onHeap() ? store_.heap : store_.inPlace; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }

    void push_back(uint8_t byte)
    {
        reserve(size_ + 1);
        data()[size_++] = byte;
    }
    // Appends [first, last), which must not lie within these bytes.
    void append(const uint8_t* first, const uint8_t* last)
    {
        const auto count = static_cast<uint32_t>(last - first);
        // An empty vector may hand over null pointers, which memcpy must not be given even for
        // zero bytes.
        if (count == 0)
            return;
        reserve(size_ + count);
        std::memcpy(data() + size_, first, count);
        size_ += count;
    }

    friend bool operator==(const MidiMessageBytes& a, const MidiMessageBytes& b)
    {
        // This form of std::equal also compares the lengths, so a message never equals a longer
        // one that begins with the same bytes.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const MidiMessageBytes& a, const std::vector<uint8_t>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend std::ostream& operator<<(std::ostream& out, const MidiMessageBytes& bytes)
    {
        out << '{';
        for (size_t i = 0; i < bytes.size(); ++i)
            out << (i ? ", " : "") << static_cast<int>(bytes[i]);
        return out << '}';
    }

private:
    bool onHeap() const { return capacity_ > kInPlace; }
    void reserve(uint32_t count)
    {
        if (count <= capacity_)
            return;
        // Doubling keeps repeated push_back cheap: the ninth byte gives max(9, 16) = 16, while 40
        // bytes appended to an empty message get exactly 40.
        const uint32_t capacity = std::max(count, capacity_ * 2);
        auto* heap = new uint8_t[capacity];
        // The copy must precede setting store_.heap, since that pointer shares its memory with the
        // in-place bytes.
        std::memcpy(heap, data(), size_);
        release();
        store_.heap = heap;
        capacity_ = capacity;
    }
    void release()
    {
        if (onHeap())
            delete[] store_.heap;
        capacity_ = kInPlace;
    }
    // Copying the whole union serves both kinds of storage. Resetting the other's capacity_ keeps
    // its destructor from freeing the block now owned here.
    void take(MidiMessageBytes& other)
    {
        size_ = other.size_;
        capacity_ = other.capacity_;
        store_ = other.store_;
        other.size_ = 0;
        other.capacity_ = kInPlace;
    }

    uint32_t size_ = 0;
    uint32_t capacity_ = kInPlace;
    union Store
    {
        uint8_t inPlace[kInPlace];
        uint8_t* heap;
    } store_{};
};
