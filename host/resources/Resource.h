#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// A resource's name or type: a number below 0x10000 (written "#146" as text) or a text.
class ResourceName
{
public:
    ResourceName() = default;
    ResourceName(int number) : number_(number >= 0 && number < 0x10000 ? number : -1) {}
    ResourceName(const char* text) : text_(text ? text : "") {}
    ResourceName(std::string text) : text_(std::move(text)) {}

    bool IsNumber() const { return number_ >= 0; }
    bool IsEmpty() const { return number_ < 0 && text_.empty(); }
    int Number() const { return number_; }
    const std::string& Text() const { return text_; }
    // "#146" for a number, else the text.
    std::string ToString() const { return IsNumber() ? "#" + std::to_string(number_) : text_; }

private:
    int number_ = -1;
    std::string text_;
};

// One block of binary data from the host's resources, from a file or from memory. Resources are
// looked up in a resource folder laid out as the host's own: "text/<number>.txt" and ".html" for
// the types "TXT" and "HTML", "images/<name>.png" for the types "BITMAP" and "PNG".
class CResource
{
public:
    CResource() = default;
    virtual ~CResource() = default;
    CResource(const CResource&) = delete;
    CResource& operator=(const CResource&) = delete;

    virtual const char* GetRuntimeClass() const { return "CResource"; }
    // Stores only the size (32 bits, little-endian), never the data.
    virtual void Serialize(std::ostream& out) const;
    // Reads a size back: the holder is empty apart from it. False when the stream ends early.
    virtual bool Serialize(std::istream& in);
    // From the host's own resources.
    virtual bool LoadFromModule(const ResourceName& name, const ResourceName& type);
    // From the resource folder `module` (empty: the host's own).
    virtual bool Load(const std::string& module, const ResourceName& name, const ResourceName& type);
    // The whole regular file; the path becomes the name.
    virtual bool LoadFromFile(const std::string& path);
    // A copy of the bytes; none (null or 0 bytes) leaves the holder empty and is no failure.
    virtual bool SetData(const void* data, size_t size);

    // Releases the data and forgets the name and type.
    void Free();
    // The empty state: from the module, no name, type or data.
    void Reset();

    // The folder of the host's own resources.
    static std::string HostModule();

    bool IsFromModule() const { return fromModule_; }
    const ResourceName& GetName() const { return name_; }
    const ResourceName& GetType() const { return type_; }
    const std::string& GetModule() const { return module_; }
    uint32_t GetSize() const { return size_; }
    // Null when the holder has no data (also after loading a serialised size).
    const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }

private:
    bool fromModule_ = true;
    ResourceName name_;
    ResourceName type_;
    std::string module_;
    uint32_t size_ = 0;
    std::vector<uint8_t> data_;
};

// A version resource: a resource holder of its own run-time class.
class CVersionResource : public CResource
{
public:
    const char* GetRuntimeClass() const override { return "CVersionResource"; }
};
