/*
 * Owns at most one driver object and forwards calls to it. Load creates the object and Init starts
 * it up; a failed Init drops it, so Load has to come again before another try. Load catches faults
 * itself, while the other methods let them through to the caller, which has to put its own guard
 * around them. started_ records what start and stop did, without asking the driver.
 */
#include "host/audio/asio/AsioDriver.h"

#include "host/audio/guard/SEHandler.h"

#include <cstring>

namespace {

// strncpy leaves no terminator when the text fills the space, so the last byte is set by hand: a
// text of 40 characters in a 32-byte field keeps 31. The size must be at least 1.
void copyText(char* destination, size_t size, const char* text)
{
    std::strncpy(destination, text, size - 1);
    destination[size - 1] = '\0';
}

}  // namespace

CAsioDriver::~CAsioDriver()
{
    Unload();
}

// Refused with kAsioInvalidMode while a driver is held; Unload first to change drivers.
AsioError CAsioDriver::Load(const std::string& classId)
{
    if (driver_)
        return kAsioInvalidMode;
    try {
        CSEHandler guard;
        // Created into a local, so a fault or an empty result leaves driver_ and classId_ as they
        // were.
        std::unique_ptr<IAsioDriver> driver = guard.Call([&] { return registry_.Create(classId); });
        if (!driver)
            return kAsioNotPresent;
        driver_ = std::move(driver);
        classId_ = classId;
        return kAsioOk;
    } catch (...) {
        return kAsioNotPresent;
    }
}

AsioError CAsioDriver::Init(void* systemReference)
{
    started_ = false;
    // Reset before the driver is checked, so nothing of an earlier driver shows after a failure.
    information_ = AsioDriverInformation{};
    information_.systemReference = systemReference;
    copyText(information_.name, sizeof(information_.name), "No ASIO Driver");
    if (!driver_)
        return kAsioNotPresent;
    // A true result is the success case here, unlike the calls that answer an AsioError.
    if (driver_->init(systemReference)) {
        copyText(information_.errorMessage, sizeof(information_.errorMessage), "No ASIO Driver Error");
        driver_->getDriverName(information_.name);
        // The driver fills the field itself; the terminator bounds later reads of the text.
        information_.name[sizeof(information_.name) - 1] = '\0';
        information_.driverVersion = driver_->getDriverVersion();
        return kAsioOk;
    }
    // The reason must be fetched while the driver exists. It stays readable in Information() after
    // the driver is dropped.
    driver_->getErrorMessage(information_.errorMessage);
    information_.errorMessage[sizeof(information_.errorMessage) - 1] = '\0';
    driver_.reset();
    classId_.clear();
    return kAsioNotPresent;
}

// Neither stops the driver nor disposes its buffers; the caller does both before, as
// CAsioHost::ExitDriver does for the buffers. Calling it without a driver is harmless.
void CAsioDriver::Unload()
{
    // The driver's library stays with the process: there is nothing to free after it.
    driver_.reset();
    classId_.clear();
    information_ = AsioDriverInformation{};
    started_ = false;
}

// The driver gets no size, so the caller's buffer must be large enough; Init passes one of 32
// bytes.
void CAsioDriver::getDriverName(char* name)
{
    if (driver_)
        driver_->getDriverName(name);
    else
        name[0] = '\0';
}

int32_t CAsioDriver::getDriverVersion()
{
    return driver_ ? driver_->getDriverVersion() : 0;
}

void CAsioDriver::getErrorMessage(char* message)
{
    if (driver_)
        driver_->getErrorMessage(message);
    else
        message[0] = '\0';
}

AsioError CAsioDriver::start()
{
    if (!driver_)
        return kAsioNotPresent;
    const AsioError result = driver_->start();
    // A failed start leaves the flag unchanged.
    if (result == kAsioOk)
        started_ = true;
    return result;
}

AsioError CAsioDriver::stop()
{
    // Cleared whatever the driver answers, so a later CAsioHost::DisposeBuffers does not stop it a
    // second time.
    started_ = false;
    return driver_ ? driver_->stop() : kAsioNotPresent;
}

// Both pointers must be valid, because they are written without a check when there is no driver.
AsioError CAsioDriver::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (driver_)
        return driver_->getChannels(inputs, outputs);
    *inputs = *outputs = 0;
    return kAsioNotPresent;
}

AsioError CAsioDriver::getLatencies(int32_t* input, int32_t* output)
{
    if (driver_)
        return driver_->getLatencies(input, output);
    *input = *output = 0;
    return kAsioNotPresent;
}

AsioError CAsioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                     int32_t* granularity)
{
    if (driver_)
        return driver_->getBufferSize(minimum, maximum, preferred, granularity);
    *minimum = *maximum = *preferred = *granularity = 0;
    return kAsioNotPresent;
}

AsioError CAsioDriver::canSampleRate(double rate)
{
    return driver_ ? driver_->canSampleRate(rate) : kAsioNotPresent;
}

AsioError CAsioDriver::getSampleRate(double* rate)
{
    if (driver_)
        return driver_->getSampleRate(rate);
    *rate = 0;
    return kAsioNotPresent;
}

AsioError CAsioDriver::setSampleRate(double rate)
{
    return driver_ ? driver_->setSampleRate(rate) : kAsioNotPresent;
}

AsioError CAsioDriver::getClockSources(AsioClockSource* clocks, int32_t* count)
{
    if (driver_)
        return driver_->getClockSources(clocks, count);
    *count = 0;
    return kAsioNotPresent;
}

AsioError CAsioDriver::setClockSource(int32_t reference)
{
    return driver_ ? driver_->setClockSource(reference) : kAsioNotPresent;
}

AsioError CAsioDriver::getSamplePosition(int64_t* position, int64_t* systemTimeNs)
{
    if (driver_)
        return driver_->getSamplePosition(position, systemTimeNs);
    *position = *systemTimeNs = 0;
    return kAsioNotPresent;
}

AsioError CAsioDriver::getChannelInfo(AsioChannelInfo* info)
{
    if (driver_)
        return driver_->getChannelInfo(info);
    // The caller's channel and isInput stay as they are, since they form the question and not the
    // answer.
    info->channelGroup = -1;
    info->type = 0;
    copyText(info->name, sizeof(info->name), "None");
    return kAsioNotPresent;
}

AsioError CAsioDriver::createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                     const AsioCallbacks* callbacks)
{
    if (driver_)
        return driver_->createBuffers(infos, count, bufferSize, callbacks);
    // Null pointers keep a caller from using buffers of an earlier driver; a null infos ends the
    // loop before its first pass.
    for (int32_t i = 0; infos != nullptr && i < count; ++i)
        infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
    return kAsioNotPresent;
}

AsioError CAsioDriver::disposeBuffers()
{
    return driver_ ? driver_->disposeBuffers() : kAsioNotPresent;
}

AsioError CAsioDriver::controlPanel()
{
    return driver_ ? driver_->controlPanel() : kAsioNotPresent;
}

AsioError CAsioDriver::future(int32_t selector, void* parameter)
{
    return driver_ ? driver_->future(selector, parameter) : kAsioNotPresent;
}

AsioError CAsioDriver::outputReady()
{
    return driver_ ? driver_->outputReady() : kAsioNotPresent;
}
