// Buses of a component: audio buses with a speaker arrangement and event buses with channels.
#pragma once

#include "sdk/vst3/ivstcomponent.h"

#include <memory>
#include <string>
#include <vector>

namespace vst3 {

class Bus
{
public:
    Bus(std::string name, BusType type, int32 flags) : name_(std::move(name)), type_(type), flags_(flags) {}
    virtual ~Bus() = default;

    bool isActive() const { return active_; }
    void setActive(bool state) { active_ = state; }
    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    BusType getBusType() const { return type_; }
    int32 getFlags() const { return flags_; }

    // Fills the parts of a BusInfo that every bus knows; channelCount comes from the subclass.
    virtual bool getInfo(BusInfo& info) const;

private:
    std::string name_;
    BusType type_;
    int32 flags_;
    bool active_ = false;
};

class AudioBus : public Bus
{
public:
    AudioBus(std::string name, BusType type, int32 flags, SpeakerArrangement arr)
        : Bus(std::move(name), type, flags), arrangement_(arr)
    {}
    SpeakerArrangement getArrangement() const { return arrangement_; }
    void setArrangement(SpeakerArrangement arr) { arrangement_ = arr; }
    bool getInfo(BusInfo& info) const override;

private:
    SpeakerArrangement arrangement_;
};

class EventBus : public Bus
{
public:
    EventBus(std::string name, BusType type, int32 flags, int32 channelCount)
        : Bus(std::move(name), type, flags), channelCount_(channelCount)
    {}
    int32 getChannelCount() const { return channelCount_; }
    bool getInfo(BusInfo& info) const override;

private:
    int32 channelCount_;
};

// The buses of one media type in one direction.
class BusList
{
public:
    BusList(MediaType type, BusDirection direction) : type_(type), direction_(direction) {}

    MediaType getType() const { return type_; }
    BusDirection getDirection() const { return direction_; }
    int32 size() const { return static_cast<int32>(buses_.size()); }
    Bus* at(int32 index) const;
    void add(std::unique_ptr<Bus> bus) { buses_.push_back(std::move(bus)); }
    void clear() { buses_.clear(); }

private:
    MediaType type_;
    BusDirection direction_;
    std::vector<std::unique_ptr<Bus>> buses_;
};

}  // namespace vst3
