// The host context handed to initialize: a named host application that hands out messages
// and attribute lists.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivsthostapplication.h"

#include <string>

namespace vst3::hosting {

class HostApplication : public vst3::ImplementsInterfaces<vst3::IHostApplication>
{
public:
    explicit HostApplication(std::string name) : name_(std::move(name)) {}

    vst3::tresult getName(vst3::String128 name) override;
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;

    // Makes createInstance refuse, as a host that offers no messages does.
    void setRefuseMessages(bool refuse) { refuseMessages_ = refuse; }
    int messagesHandedOut() const { return messagesHandedOut_; }

private:
    std::string name_;
    bool refuseMessages_ = false;
    int messagesHandedOut_ = 0;
};

}  // namespace vst3::hosting
