// The instrument's class in the bundle and one instance of it as a host opens it: processor and
// controller created, initialised and connected.
#pragma once

#include "sdk/vst3/hosting/offlinehost.h"
#include "sdk/vst3/hosting/vst3module.h"

#include <cstring>
#include <memory>

namespace benchsupport {

inline std::unique_ptr<vst3::hosting::OfflineHost> openInstrument(vst3::hosting::Vst3Module& module)
{
    static constexpr char kInstrumentClass[] = "KTRWjghAlosk 7\0\0";
    vst3::TUID cid{};
    std::memcpy(cid, kInstrumentClass, sizeof cid);
    return std::make_unique<vst3::hosting::OfflineHost>(module.factory(), cid,
                                                        vst3::hosting::OfflineHost::Peer::Controller);
}

}  // namespace benchsupport
