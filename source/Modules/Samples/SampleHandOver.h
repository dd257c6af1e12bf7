// The sample an oscillator slot plays, handed from the processor to the controller. The record is
// shared: the controller holds it as long as it reads it, whatever the slot loads meanwhile, and
// the slot never edits a published record's audio (edits make a new record). The path, name and
// slice positions are copies taken when the record was published, since the slot may change its
// own strings in place.
//
// Neither side holds the mutex longer than a few copies; the audio thread never takes it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OscSample;

struct PublishedSample
{
    std::shared_ptr<const OscSample> sample;  // null: the slot has no sample
    std::string path;
    std::string name;
    std::vector<double> sliceMarkers;  // fractions 0..1 of the length
};

class SampleHandOver
{
public:
    // Processor: the slot's current record (null for none).
    void publish(std::shared_ptr<const OscSample> sample);
    // Controller: what was published last.
    PublishedSample current() const;

    // Controller, after writing the published record to a file: the record is now that file.
    // The published copy changes at once; the slot takes the request on its message thread.
    // Nothing happens when the record is no longer the published one.
    void renameTo(const OscSample* record, const std::string& path, const std::string& name);
    // Processor: the pending rename of `record`, if any (a rename of another record is dropped).
    bool takeRename(const OscSample* record, std::string& path, std::string& name);

private:
    mutable std::mutex mutex_;
    PublishedSample current_;
    struct Rename
    {
        const OscSample* record = nullptr;
        std::string path;
        std::string name;
    } rename_;
};
